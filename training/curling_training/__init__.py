"""The training pipeline's Python side: readers, encoders and models."""
