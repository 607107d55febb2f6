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
  // the pattern at each place in the text, and beyond that what the
  // language's own library makes in ten seconds or more (a failing search
  // tries every place in the text, each to the text's end, so its work
  // grows with the square of the text's length).
  static constexpr long kBaseSteps = 5000000000;
  static constexpr long kStepsPerNodeAndChar = 4;
  // A lower limit of its own for each match and search; 0 for none.
  void SetStepLimit(long steps) { _fixedlimit = steps; }
  // The node visits the last match or search made, or counted as made.
  long Steps() const { return _steps; }
  // Whether rounds of a repetition that would only repeat the last one are
  // reckoned instead of run, and groups and alternations that need no frame
  // run without one (on unless a test compares the two ways).
  void SetShortcuts(bool on) { _shortcuts = on; }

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
    long count = 0;
    long mark = 0;   // a repetition: the steps made when its last round began
    int state = 0;
    int subexp = 0;  // and the group the search expected next then
  };
  friend class RegexParser;

  const Node* At(int index) const { return index == -1 ? nullptr : &_nodes[size_t(index)]; }
  const char* Run(const Node* node, const char* str);
  bool Call(const Node* node, const char* str, const Node* next, const char*& ret);
  bool RepeatLeaf(const Node* node, const char* str, const Node* next, const char*& ret);
  const char* LeafRun(const Node* node, const char* str);
  const char* LeafChoice(const Node* node, const char* str);
  void MarkPlainNodes();
  bool Resume(const char*& ret);
  bool ResumeGreedy(Frame& f, const char*& ret);
  bool StandsStill(Frame& f, bool stopped, const char*& ret);
  bool ResumeOr(Frame& f, const char*& ret);
  bool ResumeGroup(Frame& f, const char*& ret);
  const char* MatchLeaf(const Node* node, const char* str) const;
  bool MatchClass(const Node* node, int c) const;
  bool GaveUp() const { return _steps > _steplimit; }
  void StartSteps(size_t textlen);

  std::vector<Node> _nodes;
  // Per node: whether it and those after it in its sequence are all leaves,
  // whether it is an alternation of such sequences.
  static constexpr unsigned char kLeafRun = 1, kLeafChoice = 2;
  std::vector<unsigned char> _plain;
  int _first = 0;
  std::vector<Capture> _matches;
  std::vector<Frame> _frames;
  const char* _bol = nullptr;
  const char* _eol = nullptr;
  int _currsubexp = 0;
  long _steps = 0;
  long _steplimit = 0;   // of the match under way
  long _fixedlimit = 0;
  bool _shortcuts = true;
};

#endif
