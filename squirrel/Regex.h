// Regular expressions of the string library, matched the way the
// language's own library matches them: greedy repetitions that stop as soon
// as what follows can match, no general backtracking. Texts and patterns end
// at their first zero byte.
#ifndef GLOAM_SQUIRREL_REGEX_H
#define GLOAM_SQUIRREL_REGEX_H

#include <memory>
#include <string>
#include <vector>

class Regex {
 public:
  // Null and an error text when the pattern is malformed.
  static std::unique_ptr<Regex> Compile(const char* pattern, std::string& error);

  struct Match {
    long begin = 0;
    long end = 0;
  };
  // Whole-text match.
  bool MatchAll(const char* text);
  // First match in text[start..]; positions count from text.
  bool Search(const char* text, size_t start, Match& found);
  // Groups of the last search, the whole expression first; a group that
  // matched nothing reads 0-0.
  std::vector<Match> Groups(const char* text) const;
  size_t GroupCount() const { return _matches.size(); }

  struct Node {
    int type;
    int left = -1;
    int right = -1;
    int next = -1;
  };

 private:
  struct Capture {
    const char* begin = nullptr;
    long len = 0;
  };
  friend class RegexParser;
  const char* MatchNode(const Node* node, const char* str, const Node* next);
  bool MatchClass(const Node* node, int c) const;

  std::vector<Node> _nodes;
  int _first = 0;
  std::vector<Capture> _matches;
  const char* _bol = nullptr;
  const char* _eol = nullptr;
  int _currsubexp = 0;
  long _steps = 0;  // bounds the work of one match on pathological patterns
};

#endif
