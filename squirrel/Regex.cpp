// Regular expressions of the string library.
#include "squirrel/Regex.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Node types: a character is its own (signed) value; operators follow the
// character range.
constexpr int kMaxChar = 0xFF;
constexpr int OP_GREEDY = kMaxChar + 1;
constexpr int OP_OR = kMaxChar + 2;
constexpr int OP_EXPR = kMaxChar + 3;
constexpr int OP_NOCAPEXPR = kMaxChar + 4;
constexpr int OP_DOT = kMaxChar + 5;
constexpr int OP_CLASS = kMaxChar + 6;
constexpr int OP_CCLASS = kMaxChar + 7;
constexpr int OP_NCLASS = kMaxChar + 8;
constexpr int OP_RANGE = kMaxChar + 9;
constexpr int OP_EOL = kMaxChar + 11;
constexpr int OP_BOL = kMaxChar + 12;
constexpr int OP_WB = kMaxChar + 13;

struct RegexError {
  const char* msg;
};

// The C library's classification in the "C" locale, for signed characters.
bool InClass(int cls, int c) {
  if (c < 0 || c > 127) return cls == 'A' || cls == 'W' || cls == 'S' || cls == 'D' || cls == 'X' || cls == 'C' || cls == 'P';
  switch (cls) {
    case 'a': return isalpha(c);
    case 'A': return !isalpha(c);
    case 'w': return isalnum(c) || c == '_';
    case 'W': return !isalnum(c) && c != '_';
    case 's': return isspace(c);
    case 'S': return !isspace(c);
    case 'd': return isdigit(c);
    case 'D': return !isdigit(c);
    case 'x': return isxdigit(c);
    case 'X': return !isxdigit(c);
    case 'c': return iscntrl(c);
    case 'C': return !iscntrl(c);
    case 'p': return ispunct(c);
    case 'P': return !ispunct(c);
    case 'l': return islower(c);
    case 'u': return isupper(c);
    default: return false;
  }
}

bool IsSpace(int c) { return c >= 0 && c < 128 && isspace(c); }
bool IsPrint(int c) { return c >= 0 && c < 128 && isprint(c); }

}  // namespace

class RegexParser {
 public:
  RegexParser(Regex& r, const char* pattern) : _r(r), _p(pattern), _eol(pattern + strlen(pattern)) {}

  // The pattern's whole list of alternatives; groups nest without recursion,
  // each open one on a stack of lists being read.
  int Parse() {
    _open.push_back(List{-1});
    StartSequence();
    for (;;) {
      if (*_p == '(') {
        OpenGroup();
        continue;
      }
      int element = Atom();
      for (;;) {
        Append(Quantified(element));
        if (!SequenceEnds()) break;
        if (*_p == '|') {
          ++_p;
          Alternate();
          break;
        }
        element = CloseList();
        if (_open.empty()) return element;
        Expect(')');
      }
    }
  }
  int NewNode(int type) {
    Regex::Node n;
    n.type = type;
    if (type == OP_EXPR) n.right = _nsubexpr++;
    _r._nodes.push_back(n);
    return int(_r._nodes.size()) - 1;
  }
  bool AtEnd() const { return *_p == 0; }
  int _nsubexpr = 0;

 private:
  // A list of alternatives being read: the whole pattern's or a group's.
  struct List {
    int group;        // the group's node; -1 for the whole pattern
    int head = -1;    // the first alternative's OR node, once there is one
    int lastor = -1;  // the last OR node, its right side still to come
    int first = -1;   // the sequence being read: its first element
    int last = -1;    // and its last
  };
  Regex::Node& NodeAt(int index) { return _r._nodes[size_t(index)]; }

  void StartSequence() {
    List& l = _open.back();
    l.first = l.last = -1;
    if (*_p != '^') return;
    ++_p;
    l.first = l.last = NewNode(OP_BOL);
  }
  void Append(int element) {
    List& l = _open.back();
    if (l.last != -1) NodeAt(l.last).next = element;
    else l.first = element;
    l.last = element;
  }
  bool SequenceEnds() const { return *_p == '|' || *_p == ')' || *_p == '*' || *_p == '+' || *_p == 0; }
  // The sequence read becomes the left side of an alternation whose right
  // side comes next.
  void Alternate() {
    int alt = NewNode(OP_OR);
    List& l = _open.back();
    NodeAt(alt).left = l.first;
    if (l.lastor != -1) NodeAt(l.lastor).right = alt;
    else l.head = alt;
    l.lastor = alt;
    StartSequence();
  }
  // Ends the innermost list: the whole pattern's first node, or the group's.
  int CloseList() {
    List l = _open.back();
    _open.pop_back();
    int list = l.first;
    if (l.lastor != -1) {
      NodeAt(l.lastor).right = l.first;
      list = l.head;
    }
    if (l.group == -1) return list;
    NodeAt(l.group).left = list;
    return l.group;
  }
  void OpenGroup() {
    ++_p;
    int type = OP_EXPR;
    if (*_p == '?') {
      ++_p;
      Expect(':');
      type = OP_NOCAPEXPR;
    }
    _open.push_back(List{NewNode(type)});
    StartSequence();
  }
  [[noreturn]] void Error(const char* msg) { throw RegexError{msg}; }
  void Expect(char c) {
    if (*_p != c) Error("expected paren");
    ++_p;
  }
  int Ch() const { return static_cast<signed char>(*_p); }
  // The character after a backslash stands for itself; a backslash that
  // ends the pattern escapes its terminator, where reading stops.
  int Escaped() {
    int c = Ch();
    if (_p != _eol) ++_p;
    return c;
  }
  int EscapeChar() {
    if (*_p == '\\') {
      ++_p;
      switch (*_p) {
        case 'v': ++_p; return '\v';
        case 'n': ++_p; return '\n';
        case 't': ++_p; return '\t';
        case 'r': ++_p; return '\r';
        case 'f': ++_p; return '\f';
        default: return Escaped();
      }
    }
    if (!IsPrint(Ch())) Error("letter expected");
    int c = Ch();
    ++_p;
    return c;
  }
  int CharClass(int classid) {
    int n = NewNode(OP_CCLASS);
    _r._nodes[size_t(n)].left = classid;
    return n;
  }
  int CharNode(bool isclass) {
    if (*_p == '\\') {
      ++_p;
      switch (*_p) {
        case 'n': ++_p; return NewNode('\n');
        case 't': ++_p; return NewNode('\t');
        case 'r': ++_p; return NewNode('\r');
        case 'f': ++_p; return NewNode('\f');
        case 'v': ++_p; return NewNode('\v');
        case 'a': case 'A': case 'w': case 'W': case 's': case 'S': case 'd': case 'D': case 'x': case 'X':
        case 'c': case 'C': case 'p': case 'P': case 'l': case 'u': {
          int t = Ch();
          ++_p;
          return CharClass(t);
        }
        case 'b':
        case 'B':
          if (!isclass) {
            int node = NewNode(OP_WB);
            _r._nodes[size_t(node)].left = *_p;
            ++_p;
            return node;
          }
          [[fallthrough]];
        default: return NewNode(Escaped());
      }
    }
    if (!IsPrint(Ch())) Error("letter expected");
    int t = Ch();
    ++_p;
    return NewNode(t);
  }
  int Class() {
    int ret;
    int first = -1, chain;
    if (*_p == '^') {
      ret = NewNode(OP_NCLASS);
      ++_p;
    } else {
      ret = NewNode(OP_CLASS);
    }
    if (*_p == ']') Error("empty class");
    chain = ret;
    while (*_p != ']') {  // the terminator is no letter: an open class ends in that error
      if (*_p == '-' && first != -1) {
        if (*_p++ == ']') Error("unfinished range");
        int r = NewNode(OP_RANGE);
        if (_r._nodes[size_t(first)].type > Ch()) Error("invalid range");
        if (_r._nodes[size_t(first)].type == OP_CCLASS) Error("cannot use character classes in ranges");
        _r._nodes[size_t(r)].left = _r._nodes[size_t(first)].type;
        int t = EscapeChar();
        _r._nodes[size_t(r)].right = t;
        _r._nodes[size_t(chain)].next = r;
        chain = r;
        first = -1;
      } else {
        if (first != -1) {
          _r._nodes[size_t(chain)].next = first;
          chain = first;
        }
        first = CharNode(true);
      }
    }
    if (first != -1) {
      _r._nodes[size_t(chain)].next = first;
      chain = first;
    }
    _r._nodes[size_t(ret)].left = _r._nodes[size_t(ret)].next;
    _r._nodes[size_t(ret)].next = -1;
    return ret;
  }
  int ParseNumber() {
    int ret = *_p - '0';
    long positions = 10;
    ++_p;
    while (isdigit(static_cast<unsigned char>(*_p))) {
      if (positions == 1000000000) Error("overflow in numeric constant");  // a tenth digit
      ret = ret * 10 + (*_p++ - '0');
      positions *= 10;
    }
    return ret;
  }
  int Atom() {
    switch (*_p) {
      case '[': {
        ++_p;
        int ret = Class();
        Expect(']');
        return ret;
      }
      case '$': ++_p; return NewNode(OP_EOL);
      case '.': ++_p; return NewNode(OP_DOT);
      default: return CharNode(false);
    }
  }
  // The element with the repetition that follows it, if any.
  int Quantified(int element) {
    unsigned p0 = 0, p1 = 0;
    switch (*_p) {
      case '*': p0 = 0; p1 = 0xFFFF; ++_p; break;
      case '+': p0 = 1; p1 = 0xFFFF; ++_p; break;
      case '?': p0 = 0; p1 = 1; ++_p; break;
      case '{':
        ++_p;
        if (!isdigit(static_cast<unsigned char>(*_p))) Error("number expected");
        p0 = unsigned(ParseNumber()) & 0xFFFF;
        switch (*_p) {
          case '}':
            p1 = p0;
            ++_p;
            break;
          case ',':
            ++_p;
            p1 = 0xFFFF;
            if (isdigit(static_cast<unsigned char>(*_p))) p1 = unsigned(ParseNumber()) & 0xFFFF;
            Expect('}');
            break;
          default: Error(", or } expected");
        }
        break;
      default: return element;
    }
    int greedy = NewNode(OP_GREEDY);
    NodeAt(greedy).left = element;
    NodeAt(greedy).right = int((p0 << 16) | p1);
    return greedy;
  }

  Regex& _r;
  const char* _p;
  const char* _eol;
  std::vector<List> _open;
};

std::unique_ptr<Regex> Regex::Compile(const char* pattern, std::string& error) {
  std::unique_ptr<Regex> r(new Regex());
  RegexParser parser(*r, pattern);
  try {
    r->_first = parser.NewNode(OP_EXPR);
    int res = parser.Parse();
    r->_nodes[size_t(r->_first)].left = res;
    if (!parser.AtEnd()) throw RegexError{"unexpected character"};
  } catch (const RegexError& e) {
    error = e.msg;
    return nullptr;
  }
  r->_matches.resize(size_t(parser._nsubexpr));
  r->MarkPlainNodes();
  return r;
}

bool Regex::MatchClass(const Node* node, int c) const {
  for (;;) {
    switch (node->type) {
      case OP_RANGE:
        if (c >= node->left && c <= node->right) return true;
        break;
      case OP_CCLASS:
        if (InClass(node->left, c)) return true;
        break;
      default:
        if (c == node->type) return true;
    }
    if (node->next == -1) return false;
    node = &_nodes[size_t(node->next)];
  }
}

// Where a node that matches by itself ends when it starts at str, or null.
inline const char* Regex::MatchLeaf(const Node* node, const char* str) const {
  int type = node->type;
  switch (type) {
    case OP_WB: {
      // the text's terminator and what would lie beyond it read as non-blank
      bool c0 = str < _eol && IsSpace(*str);
      bool c1 = str + 1 < _eol && IsSpace(str[1]);
      bool boundary = (str == _bol && !c0) || (str == _eol && str > _bol && !IsSpace(str[-1])) || (!c0 && c1) ||
                      (c0 && !c1);
      if (boundary) return node->left == 'b' ? str : nullptr;
      return node->left == 'b' ? nullptr : str;
    }
    case OP_BOL: return str == _bol ? str : nullptr;
    case OP_EOL: return str == _eol ? str : nullptr;
    case OP_DOT: return str < _eol ? str + 1 : nullptr;
    case OP_NCLASS:
    case OP_CLASS: {
      if (str >= _eol) return nullptr;
      bool in = MatchClass(At(node->left), static_cast<signed char>(*str));
      return in == (type == OP_CLASS) ? str + 1 : nullptr;
    }
    case OP_CCLASS:
      if (str >= _eol) return nullptr;
      return InClass(node->left, static_cast<signed char>(*str)) ? str + 1 : nullptr;
    default:
      if (str >= _eol || static_cast<signed char>(*str) != type) return nullptr;
      return str + 1;
  }
}

namespace {

// The nodes whose match waits on others'.
static_assert(OP_OR == OP_GREEDY + 1 && OP_EXPR == OP_GREEDY + 2 && OP_NOCAPEXPR == OP_GREEDY + 3);
bool IsCompound(int type) { return type >= OP_GREEDY && type <= OP_NOCAPEXPR; }

// Where a frame has got to: started, or waiting for the node it called.
enum FrameState { kStarted, kLooping, kRepeated, kStopTried, kStillStopTried, kRepeatDone, kSideTried, kElementTried };

long MinCount(const Regex::Node* greedy) { return (greedy->right >> 16) & 0xFFFF; }
long MaxCount(const Regex::Node* greedy) { return greedy->right & 0xFFFF; }
// 0xFFFF reads as no upper bound.
bool CountFits(const Regex::Node* greedy, long n) {
  return n >= MinCount(greedy) && (n <= MaxCount(greedy) || MaxCount(greedy) == 0xFFFF);
}

}  // namespace

// A repetition of one character, class or other leaf, whose stop is a leaf
// too or none, as its frame would run it (below) but at once: the most
// common repetition takes no frame. False for any other.
bool Regex::RepeatLeaf(const Node* node, const char* str, const Node* next, const char*& ret) {
  const Node* item = At(node->left);
  const Node* stop = node->next != -1 ? At(node->next) : next;
  if (stop && stop->type == OP_GREEDY && MinCount(stop) == 0) stop = nullptr;  // never stops it
  if (IsCompound(item->type) || (stop && IsCompound(stop->type))) return false;
  long count = 0;
  const char* cur = str;
  while (count == 0xFFFF || count < MaxCount(node)) {
    const char* end = ++_steps > _steplimit ? nullptr : MatchLeaf(item, cur);
    if (!end) break;
    ++count;
    cur = end;
    if (stop && ++_steps <= _steplimit && MatchLeaf(stop, cur) && CountFits(node, count)) break;
    if (cur >= _eol) break;
  }
  ret = CountFits(node, count) ? cur : nullptr;
  return true;
}

// Starts matching node at str for the frame on top (or for the search):
// true when it ended at once, a leaf or past the step limit, its end in ret;
// false when it waits on the stack to be run. What a frame would only pass
// through runs here at once, with the same steps: a group that captures
// nothing and holds one element or only leaves, an alternation of leaves.
inline bool Regex::Call(const Node* node, const char* str, const Node* next, const char*& ret) {
  for (;;) {
    if (++_steps > _steplimit) {
      ret = nullptr;
      return true;
    }
    int type = node->type;
    if (type <= kMaxChar) {  // a character, the most common node
      ret = str < _eol && static_cast<signed char>(*str) == type ? str + 1 : nullptr;
      return true;
    }
    if (!IsCompound(type)) {
      ret = MatchLeaf(node, str);
      return true;
    }
    if (type == OP_GREEDY) {
      if (RepeatLeaf(node, str, next, ret)) return true;
    } else if (_shortcuts && type == OP_OR) {
      if (_plain[size_t(node - _nodes.data())] & kLeafChoice) {
        ret = LeafChoice(node, str);
        return true;
      }
    } else if (_shortcuts && (type == OP_NOCAPEXPR || node->right != _currsubexp)) {
      const Node* element = At(node->left);
      if (_plain[size_t(node->left)] & kLeafRun) {
        ret = LeafRun(element, str);
        return true;
      }
      if (element->next == -1) {
        node = element;
        continue;
      }
    }
    _frames.push_back(Frame{node, str, next});
    return false;
  }
}

// Where a sequence of leaves ends when it starts at str, or null.
const char* Regex::LeafRun(const Node* node, const char* str) {
  for (;;) {
    if (++_steps > _steplimit) return nullptr;
    str = MatchLeaf(node, str);
    if (!str || node->next == -1) return str;
    node = At(node->next);
  }
}

// An alternation whose every side is a sequence of leaves, as its frame
// would run it.
const char* Regex::LeafChoice(const Node* node, const char* str) {
  for (;;) {
    if (const char* end = LeafRun(At(node->left), str)) return end;
    const Node* right = At(node->right);
    if (right->type != OP_OR) return LeafRun(right, str);
    if (++_steps > _steplimit) return nullptr;
    node = right;
  }
}

// Which nodes start what Call runs at once: a sequence of leaves, an
// alternation of such sequences. A node's next comes after it, an
// alternation's right side too.
void Regex::MarkPlainNodes() {
  _plain.assign(_nodes.size(), 0);
  for (size_t i = _nodes.size(); i-- > 0;) {
    const Node& n = _nodes[i];
    if (IsCompound(n.type)) continue;
    if (n.next == -1 || (size_t(n.next) > i && (_plain[size_t(n.next)] & kLeafRun))) _plain[i] = kLeafRun;
  }
  for (size_t i = _nodes.size(); i-- > 0;) {
    const Node& n = _nodes[i];
    if (n.type != OP_OR || n.next != -1 || !(_plain[size_t(n.left)] & kLeafRun)) continue;
    const unsigned char right = _plain[size_t(n.right)];
    const bool chained = _nodes[size_t(n.right)].type == OP_OR;
    if (chained ? size_t(n.right) > i && (right & kLeafChoice) : (right & kLeafRun) != 0) _plain[i] = kLeafChoice;
  }
}

// The frame on top runs on, with ret the end of the node it last called:
// true when it ended (its own end in ret), false when it called another.
bool Regex::Resume(const char*& ret) {
  Frame& f = _frames.back();
  switch (f.node->type) {
    case OP_GREEDY: return ResumeGreedy(f, ret);
    case OP_OR: return ResumeOr(f, ret);
    default: return ResumeGroup(f, ret);
  }
}

// Repeats the operand as often as it matches, up to the count, and stops
// early where what follows (the stop) can match once the count is enough.
bool Regex::ResumeGreedy(Frame& f, const char*& ret) {
  // the state is kept here while the nodes called end at once, and in the
  // frame before a call that may push another (which may move the frame)
  int state = f.state;
  for (;;) {
    switch (state) {
      case kStarted:
        f.sub = f.node->next != -1 ? At(f.node->next) : f.next;
        f.cur = f.str;
        state = kLooping;
        break;
      case kLooping:
        if (f.count != 0xFFFF && f.count >= MaxCount(f.node)) {
          ret = CountFits(f.node, f.count) ? f.cur : nullptr;
          return true;
        }
        f.mark = _steps;
        f.subexp = _currsubexp;
        f.state = state = kRepeated;
        if (!Call(At(f.node->left), f.cur, f.sub, ret)) return false;
        break;
      case kRepeated: {
        if (!ret) {
          ret = CountFits(f.node, f.count) ? f.cur : nullptr;
          return true;
        }
        const bool still = ret == f.cur;
        ++f.count;
        f.cur = ret;
        state = kRepeatDone;
        // a stop that matches nothing would always stop: no check then
        const Node* stop = f.sub;
        if (!stop || (stop->type == OP_GREEDY && MinCount(stop) == 0)) {
          if (still && StandsStill(f, false, ret)) return true;
          break;
        }
        const Node* after = At(stop->next);
        if (!after && f.next) after = At(f.next->next);
        f.state = state = still ? kStillStopTried : kStopTried;
        if (!Call(stop, f.cur, after, ret)) return false;
        break;
      }
      case kStopTried:
      case kStillStopTried:
        if (ret && CountFits(f.node, f.count)) {
          ret = f.cur;
          return true;
        }
        if (state == kStillStopTried && StandsStill(f, ret != nullptr, ret)) return true;
        state = kRepeatDone;
        break;
      default:  // kRepeatDone
        if (f.cur >= _eol) {
          ret = CountFits(f.node, f.count) ? f.cur : nullptr;
          return true;
        }
        state = kLooping;
        break;
    }
  }
}

// A round of the repetition that matched nothing and took no group leaves
// everything as it found it but the count: every round after it would be
// the same, the same steps to the same ends. Their outcome is reckoned at
// once and their steps are counted as made, so the answer, and whether the
// limit is passed, are those of running them (a repeated empty group, run,
// repeats 65 536 times, and nested ones multiply). 'stopped': whether the
// stop matched after it. False when the rounds must run after all.
bool Regex::StandsStill(Frame& f, bool stopped, const char*& ret) {
  if (!_shortcuts || f.cur >= _eol || _currsubexp != f.subexp || GaveUp()) return false;
  const long step = _steps - f.mark;
  const long count = f.count, max = MaxCount(f.node);
  // the rounds go on until the count reaches its most (none: 65 536) or,
  // when the stop matches, until it is enough
  const long last = max == 0xFFFF ? 0x10000 : max;
  long end = last;
  if (stopped && std::max(count + 1, MinCount(f.node)) <= last) end = std::max(count + 1, MinCount(f.node));
  const long rounds = end - count;
  if (rounds > (_steplimit - _steps) / step) {
    _steps = _steplimit + 1;
    ret = nullptr;
    return true;
  }
  _steps += rounds * step;
  f.count = end;
  ret = CountFits(f.node, end) ? f.cur : nullptr;
  return true;
}

// The left alternative's sequence, else the right's.
bool Regex::ResumeOr(Frame& f, const char*& ret) {
  for (;;) {
    switch (f.state) {
      case kStarted:
        f.sub = At(f.node->left);
        f.state = kSideTried;
        if (!Call(f.sub, f.str, nullptr, ret)) return false;
        break;
      default:  // kSideTried
        if (ret) {
          if (f.sub->next == -1) return true;
          f.sub = At(f.sub->next);
          if (!Call(f.sub, ret, nullptr, ret)) return false;
          break;
        }
        if (f.count == 1) return true;
        f.sub = At(f.node->right);
        if (f.sub->type == OP_OR && f.sub->next == -1) {
          // the next alternation of a chain: its end is this one's, so it
          // runs in this frame
          if (++_steps > _steplimit) return true;
          f.node = f.sub;
          f.state = kStarted;
          break;
        }
        f.count = 1;
        if (!Call(f.sub, f.str, nullptr, ret)) return false;
        break;
    }
  }
}

// The group's sequence, element after element, captured when it is the
// group the search expects next.
bool Regex::ResumeGroup(Frame& f, const char*& ret) {
  for (;;) {
    switch (f.state) {
      case kStarted:
        f.sub = At(f.node->left);
        f.count = -1;
        if (f.node->type != OP_NOCAPEXPR && f.node->right == _currsubexp) {
          f.count = _currsubexp++;
          _matches[size_t(f.count)].begin = f.str;
        }
        ret = f.str;
        break;
      default:  // kElementTried
        if (!ret) {
          if (f.count != -1) _matches[size_t(f.count)] = Capture();
          return true;
        }
        if (f.sub->next == -1) {
          if (f.count != -1) _matches[size_t(f.count)].len = ret - _matches[size_t(f.count)].begin;
          return true;
        }
        f.sub = At(f.sub->next);
        break;
    }
    f.state = kElementTried;
    const Node* after = f.sub->next != -1 ? At(f.sub->next) : f.next;
    if (!Call(f.sub, ret, after, ret)) return false;
  }
}

// Where node's match ends when it starts at str, or null; the frames of
// the nodes that wait on others are kept on a stack of their own.
const char* Regex::Run(const Node* node, const char* str) {
  const char* ret = nullptr;
  _frames.clear();
  if (Call(node, str, nullptr, ret)) return ret;
  while (!_frames.empty()) {
    if (GaveUp()) {
      _frames.clear();
      return nullptr;
    }
    if (Resume(ret)) _frames.pop_back();
  }
  return ret;
}

void Regex::StartSteps(size_t textlen) {
  _steps = 0;
  _steplimit = kBaseSteps + kStepsPerNodeAndChar * long(_nodes.size()) * long(textlen + 1);
  if (_fixedlimit) _steplimit = std::min(_steplimit, _fixedlimit);
}

Regex::Result Regex::MatchAll(const char* text) {
  _bol = text;
  _eol = text + strlen(text);
  _currsubexp = 0;
  StartSteps(size_t(_eol - _bol));
  const char* res = Run(At(_first), text);
  if (GaveUp()) return Result::kGaveUp;
  return res && res == _eol ? Result::kFound : Result::kNone;
}

Regex::Result Regex::Search(const char* text, size_t start, Match& found) {
  const char* begin = text + start;
  const char* end = begin + strlen(begin);
  if (begin >= end) return Result::kNone;
  _bol = begin;
  _eol = end;
  StartSteps(size_t(end - begin));
  for (const char* at = begin; at != end; ++at) {
    _currsubexp = 0;
    const char* cur = Run(At(_first), at);
    if (GaveUp()) return Result::kGaveUp;
    if (!cur) continue;
    found.begin = long(at - text);
    found.end = long(cur - text);
    return Result::kFound;
  }
  return Result::kNone;
}

std::vector<Regex::Match> Regex::Groups(const char* text) const {
  std::vector<Match> out;
  for (const Capture& c : _matches) {
    Match m;
    if (c.len > 0) {
      m.begin = long(c.begin - text);
      m.end = m.begin + c.len;
    }
    out.push_back(m);
  }
  return out;
}
