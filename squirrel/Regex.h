// Regular expressions of the string library: the syntax the standard
// library manual lists, matched by bounded backtracking.
#ifndef GLOAM_SQUIRREL_REGEX_H
#define GLOAM_SQUIRREL_REGEX_H

#include <memory>
#include <string>
#include <vector>

class Regex {
 public:
  Regex();
  ~Regex();
  // Null and an error text when the pattern is malformed.
  static std::unique_ptr<Regex> Compile(const std::string& pattern, std::string& error);
  struct Match {
    long begin = -1;
    long end = -1;
  };
  // Whole-text match.
  bool MatchAll(const std::string& text);
  // First match at or after start; the groups (0 is the whole match) on success.
  bool Search(const std::string& text, size_t start, std::vector<Match>& groups);
  size_t GroupCount() const { return size_t(_ngroups); }

  struct Node;

 private:
  std::vector<Node> _nodes;
  int _root = -1;
  int _ngroups = 1;
  friend class RegexParser;
  friend class RegexMatcher;
};

#endif
