// Regular expressions of the string library.
#include "squirrel/Regex.h"

#include <cctype>
#include <cstring>

namespace {
enum Kind { kChar, kAny, kBol, kEol, kClass, kGroup, kAlt, kConcat, kRepeat, kWordB, kNotWordB, kEmpty };
constexpr int kMaxNodes = 4096;
constexpr long kMaxSteps = 2000000;
}  // namespace

struct Regex::Node {
  Kind kind;
  int a = -1, b = -1;  // children or group number
  int min = 0, max = -1;
  unsigned char ch = 0;
  bool negate = false;
  std::vector<std::pair<unsigned char, unsigned char>> ranges;
  std::vector<char> classes;  // predefined classes inside a set
};

Regex::Regex() = default;
Regex::~Regex() = default;

static bool InPredefined(char cls, unsigned char c) {
  switch (cls) {
    case 'a': return isalpha(c);
    case 'A': return !isalpha(c);
    case 'w': return isalnum(c) || c == '_';
    case 'W': return !(isalnum(c) || c == '_');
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

class RegexParser {
 public:
  RegexParser(Regex& r, const std::string& p) : _r(r), _p(p) {}
  int Parse() {
    int n = Alternation();
    if (_i != _p.size()) Fail("unexpected character");
    return n;
  }
  std::string error;

 private:
  Regex& _r;
  const std::string& _p;
  size_t _i = 0;
  int _depth = 0;

  void Fail(const char* msg) {
    if (error.empty()) error = msg;
    _i = _p.size();
  }
  int Add(Regex::Node n) {
    if (_r._nodes.size() >= size_t(kMaxNodes)) {
      Fail("expression too big");
      return -1;
    }
    _r._nodes.push_back(std::move(n));
    return int(_r._nodes.size()) - 1;
  }
  int Make(Kind k, int a = -1, int b = -1) {
    Regex::Node n;
    n.kind = k;
    n.a = a;
    n.b = b;
    return Add(n);
  }
  bool More() const { return _i < _p.size() && error.empty(); }
  int Alternation() {
    if (++_depth > 200) {
      Fail("expression nested too deeply");
      return -1;
    }
    int left = Sequence();
    while (More() && _p[_i] == '|') {
      ++_i;
      int right = Sequence();
      left = Make(kAlt, left, right);
    }
    --_depth;
    return left;
  }
  int Sequence() {
    int seq = Make(kEmpty);
    while (More() && _p[_i] != '|' && _p[_i] != ')') seq = Make(kConcat, seq, Quantified());
    return seq;
  }
  int Number() {
    int n = 0, digits = 0;
    while (_i < _p.size() && isdigit(static_cast<unsigned char>(_p[_i])) && digits < 6) {
      n = n * 10 + (_p[_i++] - '0');
      ++digits;
    }
    if (!digits) Fail("number expected");
    return n;
  }
  int Quantified() {
    int atom = Atom();
    if (!More()) return atom;
    int min, max;
    switch (_p[_i]) {
      case '*': min = 0; max = -1; ++_i; break;
      case '+': min = 1; max = -1; ++_i; break;
      case '?': min = 0; max = 1; ++_i; break;
      case '{':
        ++_i;
        min = Number();
        max = min;
        if (_i < _p.size() && _p[_i] == ',') {
          ++_i;
          max = (_i < _p.size() && _p[_i] == '}') ? -1 : Number();
        }
        if (_i >= _p.size() || _p[_i] != '}') {
          Fail("expected '}'");
          return atom;
        }
        ++_i;
        if (max >= 0 && max < min) Fail("invalid range");
        break;
      default: return atom;
    }
    int r = Make(kRepeat, atom);
    if (r >= 0) {
      _r._nodes[size_t(r)].min = min;
      _r._nodes[size_t(r)].max = max;
    }
    return r;
  }
  unsigned char Escaped(char c) {
    switch (c) {
      case 't': return '\t';
      case 'n': return '\n';
      case 'r': return '\r';
      case 'f': return '\f';
      default: return static_cast<unsigned char>(c);
    }
  }
  static bool IsClassLetter(char c) { return strchr("aAwWsSdDxXcCpPlu", c) != nullptr && c != 0; }
  int Atom() {
    char c = _p[_i++];
    switch (c) {
      case '.': return Make(kAny);
      case '^': return Make(kBol);
      case '$': return Make(kEol);
      case '(': {
        int group = -1;
        if (_p.compare(_i, 2, "?:") == 0) _i += 2;
        else group = _r._ngroups++;
        int inner = Alternation();
        if (_i >= _p.size() || _p[_i] != ')') {
          Fail("expected ')'");
          return inner;
        }
        ++_i;
        if (group < 0) return inner;
        int g = Make(kGroup, inner);
        if (g >= 0) _r._nodes[size_t(g)].b = group;
        return g;
      }
      case '[': return Set();
      case '\\': {
        if (_i >= _p.size()) {
          Fail("trailing '\\'");
          return -1;
        }
        char e = _p[_i++];
        if (e == 'b') return Make(kWordB);
        if (e == 'B') return Make(kNotWordB);
        if (IsClassLetter(e)) {
          Regex::Node n;
          n.kind = kClass;
          n.classes.push_back(e);
          return Add(n);
        }
        Regex::Node n;
        n.kind = kChar;
        n.ch = Escaped(e);
        return Add(n);
      }
      case '*': case '+': case '?': case '{': case ')':
        Fail("unexpected quantifier or ')'");
        return -1;
      default: {
        Regex::Node n;
        n.kind = kChar;
        n.ch = static_cast<unsigned char>(c);
        return Add(n);
      }
    }
  }
  int Set() {
    Regex::Node n;
    n.kind = kClass;
    if (_i < _p.size() && _p[_i] == '^') {
      n.negate = true;
      ++_i;
    }
    bool first = true;
    while (_i < _p.size() && (_p[_i] != ']' || first)) {
      first = false;
      unsigned char lo = static_cast<unsigned char>(_p[_i++]);
      if (lo == '\\' && _i < _p.size()) {
        char e = _p[_i++];
        if (IsClassLetter(e)) {
          n.classes.push_back(e);
          continue;
        }
        lo = Escaped(e);
      }
      unsigned char hi = lo;
      if (_i + 1 < _p.size() && _p[_i] == '-' && _p[_i + 1] != ']') {
        ++_i;
        hi = static_cast<unsigned char>(_p[_i++]);
        if (hi == '\\' && _i < _p.size()) hi = Escaped(_p[_i++]);
        if (hi < lo) {
          Fail("invalid range");
          return -1;
        }
      }
      n.ranges.push_back({lo, hi});
    }
    if (_i >= _p.size()) {
      Fail("expected ']'");
      return -1;
    }
    ++_i;
    return Add(n);
  }
};

class RegexMatcher {
 public:
  RegexMatcher(const Regex& r, const std::string& t) : _groups(size_t(r._ngroups)), _r(r), _t(t) {}
  // What is left to match after a node: run a node, go on repeating, close a
  // group or require the end of the text.
  struct Cont {
    enum Type { kNode, kOptional, kMandatory, kGroupClose, kAtEnd } type;
    const Cont* up;
    int node;
    int count;
    long start;
  };
  bool Run(int node, long pos, const Cont* k) {
    if (++_steps > kMaxSteps || _depth > kMaxDepth) {
      _aborted = true;
      return false;
    }
    ++_depth;
    bool r = Step(node, pos, k);
    --_depth;
    return r;
  }
  bool Continue(long pos, const Cont* k) {
    if (_aborted) return false;
    if (!k) {
      _end = pos;
      return true;
    }
    switch (k->type) {
      case Cont::kNode: return Run(k->node, pos, k->up);
      case Cont::kOptional: return Optional(k->node, k->count, pos, k->start, k->up);
      case Cont::kMandatory: return Mandatory(k->node, k->count, pos, k->up);
      case Cont::kAtEnd: return pos == long(_t.size()) && Continue(pos, k->up);
      case Cont::kGroupClose: {
        Regex::Match saved = _groups[size_t(k->node)];
        _groups[size_t(k->node)] = Regex::Match{k->start, pos};
        if (Continue(pos, k->up)) return true;
        _groups[size_t(k->node)] = saved;
        return false;
      }
    }
    return false;
  }
  std::vector<Regex::Match> _groups;
  bool _aborted = false;
  long _end = -1;

 private:
  static constexpr int kMaxDepth = 2000;
  const Regex& _r;
  const std::string& _t;
  long _steps = 0;
  int _depth = 0;

  bool IsWord(long p) const {
    if (p < 0 || p >= long(_t.size())) return false;
    unsigned char c = static_cast<unsigned char>(_t[size_t(p)]);
    return isalnum(c) || c == '_';
  }
  bool ClassHas(const Regex::Node& n, unsigned char c) const {
    bool in = false;
    for (auto& r : n.ranges) in = in || (c >= r.first && c <= r.second);
    for (char cls : n.classes) in = in || InPredefined(cls, c);
    return in != n.negate;
  }
  // Greedy optional iterations; an iteration that consumed nothing ends the loop.
  bool Optional(int node, int left, long pos, long lastStart, const Cont* k) {
    if (left != 0 && pos != lastStart) {
      Cont again{Cont::kOptional, k, node, left < 0 ? -1 : left - 1, pos};
      if (Run(_r._nodes[size_t(node)].a, pos, &again)) return true;
    }
    return Continue(pos, k);
  }
  bool Mandatory(int node, int left, long pos, const Cont* k) {
    const Regex::Node& n = _r._nodes[size_t(node)];
    if (left == 0) return Optional(node, n.max < 0 ? -1 : n.max - n.min, pos, -1, k);
    Cont next{Cont::kMandatory, k, node, left - 1, 0};
    return Run(n.a, pos, &next);
  }
  bool Step(int node, long pos, const Cont* k) {
    if (node < 0) return Continue(pos, k);
    const Regex::Node& n = _r._nodes[size_t(node)];
    long len = long(_t.size());
    unsigned char c = pos < len ? static_cast<unsigned char>(_t[size_t(pos)]) : 0;
    switch (n.kind) {
      case kEmpty: return Continue(pos, k);
      case kChar: return pos < len && c == n.ch && Continue(pos + 1, k);
      case kAny: return pos < len && Continue(pos + 1, k);
      case kClass: return pos < len && ClassHas(n, c) && Continue(pos + 1, k);
      case kBol: return pos == 0 && Continue(pos, k);
      case kEol: return pos == len && Continue(pos, k);
      case kWordB: return IsWord(pos - 1) != IsWord(pos) && Continue(pos, k);
      case kNotWordB: return IsWord(pos - 1) == IsWord(pos) && Continue(pos, k);
      case kConcat: {
        Cont next{Cont::kNode, k, n.b, 0, 0};
        return Run(n.a, pos, &next);
      }
      case kAlt: return Run(n.a, pos, k) || Run(n.b, pos, k);
      case kGroup: {
        Cont close{Cont::kGroupClose, k, n.b, 0, pos};
        return Run(n.a, pos, &close);
      }
      case kRepeat: return Mandatory(node, n.min, pos, k);
    }
    return false;
  }
};

bool Regex::MatchAll(const std::string& text) {
  RegexMatcher m(*this, text);
  RegexMatcher::Cont atEnd{RegexMatcher::Cont::kAtEnd, nullptr, -1, 0, 0};
  return m.Run(_root, 0, &atEnd);
}

bool Regex::Search(const std::string& text, size_t start, std::vector<Match>& groups) {
  RegexMatcher m(*this, text);  // one step budget for the whole search
  for (size_t s = start; s <= text.size(); ++s) {
    m._groups.assign(size_t(_ngroups), Match{});
    if (m.Run(_root, long(s), nullptr)) {
      m._groups[0] = Match{long(s), m._end};
      groups = m._groups;
      return true;
    }
    if (m._aborted) return false;
  }
  return false;
}

std::unique_ptr<Regex> Regex::Compile(const std::string& pattern, std::string& error) {
  auto r = std::make_unique<Regex>();
  RegexParser p(*r, pattern);
  r->_root = p.Parse();
  if (!p.error.empty()) {
    error = p.error;
    return nullptr;
  }
  return r;
}
