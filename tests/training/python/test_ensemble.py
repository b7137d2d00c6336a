"""Networks side by side rate as the mean of their logits."""
import pytest
import torch

from curling_training import ensemble, export, model, soup
from random_nets import assert_file_rates_as, random_net

# The last shot's shape, small, with a hidden inner product: every kind of
# layer with weights that the block-diagonal layout must get right.
SMALL_LAST_ARCH = model.TINY_LAST_ARCH[:5] + [{"type": "ip", "out": 5}, {"type": "relu"}] + model.TINY_LAST_ARCH[5:]


@pytest.mark.parametrize(
    "arch, members",
    [(model.TINY_ARCH, 2), (SMALL_LAST_ARCH, 3), ([{"type": "ip", "out": 7}, {"type": "softmax"}], 2)],
    ids=["convolution and one inner product", "1x1 convolution and a hidden inner product", "one inner product"],
)
def test_the_ensemble_gives_the_mean_of_the_members_logits_and_its_file_loads_back(tmp_path, arch, members):
    nets = [random_net(arch, seed) for seed in range(members)]
    x = torch.from_numpy(soup.random_planes(4, 1))
    together = ensemble.ensemble(nets)
    with torch.no_grad():
        # In double precision, so that what is left is the float rounding of
        # the averaged last layer over logits of some tens.
        mean = torch.stack([n.double()(x.double()) for n in nets]).mean(0)
        assert torch.allclose(together.double()(x.double()), mean, rtol=0, atol=1e-5)
        together.float()

    paths = [tmp_path / f"net{k}.txt" for k in range(members)]
    for net, path in zip(nets, paths):
        export.write_description(net, path, 9)
    out = tmp_path / "together.txt"
    assert ensemble.main([str(out)] + [str(p) for p in paths]) == 0
    assert_file_rates_as(out, together, x, together.arch)


def test_refuses_other_architectures_and_ensembles_too_big_for_the_buffers(tmp_path, capsys):
    with pytest.raises(ValueError, match="architectures differ"):
        ensemble.ensemble([random_net(model.TINY_ARCH, 1), random_net(SMALL_LAST_ARCH, 2)])
    # 32 planes of 63 x 31 fit the buffers three times (187 488 floats), not four.
    assert ensemble.ensemble([random_net(model.DEFAULT_ARCH, k) for k in range(3)]).arch[0]["out"] == 96
    paths = [tmp_path / f"net{k}.txt" for k in range(4)]
    for k, path in enumerate(paths):
        export.write_description(random_net(model.DEFAULT_ARCH, k), path, 6)
    out = tmp_path / "together.txt"
    assert ensemble.main([str(out)] + [str(p) for p in paths]) == 1
    assert "at most 200000" in capsys.readouterr().err
    assert not out.exists()
    mixed = tmp_path / "tiny.txt"
    export.write_description(random_net(model.TINY_ARCH, 5), mixed, 6)
    assert ensemble.main([str(out), str(paths[0]), str(mixed)]) == 1
    assert not out.exists()
