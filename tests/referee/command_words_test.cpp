/*
 * Checks how a player's command line is cut into words: quotes and backslashes work as in a shell,
 * but nothing is expanded or redirected. Malformed lines must give no words and a message that
 * names the problem.
 */
#include "referee/command_words.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
  std::string line;
  std::vector<std::string> words;  // empty: an error is expected
};

TEST(SplitCommand, SplitsLikeAShell) {
  // Adjacent pieces join into one word, so 'it''s' gives its, and empty quotes still make a word.
  // Inside double quotes a backslash goes away before a quote, a backslash or a dollar sign but
  // stays before n.
  const SplitCase cases[] = {
      {"curling-random", {"curling-random"}},
      {"  prog   --seed\t7 \n", {"prog", "--seed", "7"}},
      {"prog 'two words' \"and more\"", {"prog", "two words", "and more"}},
      {"prog 'it''s'", {"prog", "its"}},
      {"prog a'b'\"c\"d", {"prog", "abcd"}},
      {"prog '' \"\"", {"prog", "", ""}},
      {"prog 'no \\escape here'", {"prog", "no \\escape here"}},
      {"prog \"a \\\"q\\\" \\\\ \\$x \\n\"", {"prog", "a \"q\" \\ $x \\n"}},
      {"prog a\\ b \\'c", {"prog", "a b", "'c"}},
      {"prog one\\\ntwo", {"prog", "onetwo"}},
      {"prog $HOME *.txt a|b >out", {"prog", "$HOME", "*.txt", "a|b", ">out"}},
      {"/path/with space/x\\ y", {"/path/with", "space/x y"}},
  };
  for (const SplitCase& c : cases) {
    std::string error;
    std::optional<std::vector<std::string>> words = referee::split_command(c.line, &error);
    // Stops the test here on failure, since the next line dereferences the optional.
    ASSERT_TRUE(words.has_value()) << c.line << ": " << error;
    EXPECT_EQ(*words, c.words) << c.line;
  }
}

TEST(SplitCommand, RejectsWhatAShellWouldNotRun) {
  // In the second line the final quote is escaped, so it does not close the string.
  const std::pair<std::string, std::string> cases[] = {
      {"prog 'open", "unterminated single quote"},
      {"prog \"open \\\"", "unterminated double quote"},
      {"prog trailing\\", "backslash at the end"},
      {"", "empty command"},
      {" \t ", "empty command"},
  };
  for (const auto& [line, message] : cases) {
    std::string error;
    EXPECT_FALSE(referee::split_command(line, &error).has_value()) << line;
    EXPECT_NE(error.find(message), std::string::npos) << line << ": " << error;
  }
}

}  // namespace
