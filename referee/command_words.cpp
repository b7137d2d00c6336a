/*
 * Cuts a command line into words in one pass, with a branch for blanks, for each kind of quote,
 * for the backslash and for plain characters. The branches add to one shared word, so pieces that
 * touch join up: a'b c'"d" gives the single word ab cd.
 */
#include "referee/command_words.h"

namespace referee {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

std::optional<std::vector<std::string>> split_command(const std::string& line, std::string* error) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;  // "" makes a word even though it adds no character
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (is_blank(c)) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      ++i;
    } else if (c == '\'') {
      size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) {
        *error = "unterminated single quote";
        return std::nullopt;
      }
      word.append(line, i + 1, close - i - 1);
      in_word = true;
      i = close + 1;
    } else if (c == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) {
          char next = line[i + 1];
          if (next == '\n') {
            i += 2;
            continue;
          }
          // Before any other character the backslash is not special and falls through to be kept:
          // "\x" gives both characters.
          if (next == '\\' || next == '"' || next == '$' || next == '`') {
            word += next;
            i += 2;
            continue;
          }
        }
        word += line[i++];
      }
      if (i == line.size()) {
        *error = "unterminated double quote";
        return std::nullopt;
      }
      in_word = true;
      ++i;
    } else if (c == '\\') {
      if (i + 1 == line.size()) {
        *error = "backslash at the end of the command";
        return std::nullopt;
      }
      // A newline leaves in_word as it was, so a joined line between two blanks makes no empty
      // word.
      if (line[i + 1] != '\n') {  // backslash-newline joins lines
        word += line[i + 1];
        in_word = true;
      }
      i += 2;
    } else {
      word += c;
      in_word = true;
      ++i;
    }
  }
  if (in_word) words.push_back(word);
  if (words.empty()) {
    *error = "empty command";
    return std::nullopt;
  }
  return words;
}

}  // namespace referee
