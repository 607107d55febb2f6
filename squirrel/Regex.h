// Regular expressions of the string library, matched the way the
// language's own library matches them: greedy repetitions that stop as soon
// as what follows can match, no general backtracking. Texts and patterns end
// at their first zero byte.
//
// Neither reading a pattern nor matching it recurses on the C++ stack: a
// pattern nests and runs as deep as memory allows.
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
  // How a match or a search ended. kGaveUp: it took more steps than one may
  // (nested repetitions take exponential time) before it could tell.
  enum class Result { kNone, kFound, kGaveUp };
  static constexpr const char* kGaveUpError = "regexp too complex for the text";

  // Whole-text match.
  Result MatchAll(const char* text);
  // First match in text[start..]; positions count from text.
  Result Search(const char* text, size_t start, Match& found);
  // Groups of the last search, the whole expression first; a group that
  // matched nothing reads 0-0.
  std::vector<Match> Groups(const char* text) const;
  size_t GroupCount() const { return _matches.size(); }
  // The node visits one match or search may make: a few for each node of
  // the pattern at each place in the text, and some seconds' work beyond.
  static constexpr long kBaseSteps = 100000000;
  static constexpr long kStepsPerNodeAndChar = 4;
  // A limit of its own for each match and search; 0 for the one above.
  void SetStepLimit(long steps) { _fixedlimit = steps; }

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
  // A node whose match waits on the matches of others (a repetition, an
  // alternation, a group), with where it has got to.
  struct Frame {
    const Node* node;
    const char* str;   // where the node's match starts
    const Node* next;  // what follows the node, where repetitions stop
    const Node* sub = nullptr;
    const char* cur = nullptr;
    const char* good = nullptr;
    long count = 0;
    int state = 0;
  };
  friend class RegexParser;

  const Node* At(int index) const { return index == -1 ? nullptr : &_nodes[size_t(index)]; }
  const char* Run(const Node* node, const char* str);
  bool Call(const Node* node, const char* str, const Node* next, const char*& ret);
  bool RepeatLeaf(const Node* node, const char* str, const Node* next, const char*& ret);
  bool Resume(const char*& ret);
  bool ResumeGreedy(Frame& f, const char*& ret);
  bool ResumeOr(Frame& f, const char*& ret);
  bool ResumeGroup(Frame& f, const char*& ret);
  const char* MatchLeaf(const Node* node, const char* str) const;
  bool MatchClass(const Node* node, int c) const;
  bool GaveUp() const { return _steps > _steplimit; }
  void StartSteps(size_t textlen);

  std::vector<Node> _nodes;
  int _first = 0;
  std::vector<Capture> _matches;
  std::vector<Frame> _frames;
  const char* _bol = nullptr;
  const char* _eol = nullptr;
  int _currsubexp = 0;
  long _steps = 0;
  long _steplimit = 0;   // of the match under way
  long _fixedlimit = 0;
};

#endif
