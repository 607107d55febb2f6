// Regular expressions of the string library.
#include "squirrel/Regex.h"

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

constexpr int kMaxElements = 2000;     // sequence length the parser recurses through
constexpr long kMaxSteps = 20000000;  // node visits of one match or search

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

  int List() {
    int ret = -1;
    if (*_p == '^') {
      ++_p;
      ret = NewNode(OP_BOL);
    }
    int e = Element();
    if (ret != -1) _r._nodes[size_t(ret)].next = e;
    else ret = e;
    if (*_p == '|') {
      ++_p;
      int temp = NewNode(OP_OR);
      _r._nodes[size_t(temp)].left = ret;
      int tright = List();
      _r._nodes[size_t(temp)].right = tright;
      ret = temp;
    }
    return ret;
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
  int Element() {
    if (++_depth > kMaxElements) Error("expression too big");
    int ret;
    switch (*_p) {
      case '(': {
        ++_p;
        int expr;
        if (*_p == '?') {
          ++_p;
          Expect(':');
          expr = NewNode(OP_NOCAPEXPR);
        } else {
          expr = NewNode(OP_EXPR);
        }
        int newn = List();
        _r._nodes[size_t(expr)].left = newn;
        ret = expr;
        Expect(')');
        break;
      }
      case '[':
        ++_p;
        ret = Class();
        Expect(']');
        break;
      case '$':
        ++_p;
        ret = NewNode(OP_EOL);
        break;
      case '.':
        ++_p;
        ret = NewNode(OP_DOT);
        break;
      default: ret = CharNode(false); break;
    }
    bool isgreedy = false;
    unsigned p0 = 0, p1 = 0;
    switch (*_p) {
      case '*': p0 = 0; p1 = 0xFFFF; ++_p; isgreedy = true; break;
      case '+': p0 = 1; p1 = 0xFFFF; ++_p; isgreedy = true; break;
      case '?': p0 = 0; p1 = 1; ++_p; isgreedy = true; break;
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
        isgreedy = true;
        break;
      default: break;
    }
    if (isgreedy) {
      int nnode = NewNode(OP_GREEDY);
      _r._nodes[size_t(nnode)].left = ret;
      _r._nodes[size_t(nnode)].right = int((p0 << 16) | p1);
      ret = nnode;
    }
    if (*_p != '|' && *_p != ')' && *_p != '*' && *_p != '+' && *_p != 0) {
      int nnode = Element();
      _r._nodes[size_t(ret)].next = nnode;
    }
    --_depth;
    return ret;
  }

  Regex& _r;
  const char* _p;
  const char* _eol;
  int _depth = 0;
};

std::unique_ptr<Regex> Regex::Compile(const char* pattern, std::string& error) {
  std::unique_ptr<Regex> r(new Regex());
  RegexParser parser(*r, pattern);
  try {
    r->_first = parser.NewNode(OP_EXPR);
    int res = parser.List();
    r->_nodes[size_t(r->_first)].left = res;
    if (!parser.AtEnd()) throw RegexError{"unexpected character"};
  } catch (const RegexError& e) {
    error = e.msg;
    return nullptr;
  }
  r->_matches.resize(size_t(parser._nsubexpr));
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

// Where the node's match ends when it starts at str, or null. 'next' is
// what follows the node, so that repetitions stop where it can match.
const char* Regex::MatchNode(const Node* node, const char* str, const Node* next) {
  if (++_steps > kMaxSteps) return nullptr;
  int type = node->type;
  switch (type) {
    case OP_GREEDY: {
      const Node* greedystop = node->next != -1 ? &_nodes[size_t(node->next)] : next;
      long p0 = (node->right >> 16) & 0xFFFF, p1 = node->right & 0xFFFF, nmatches = 0;
      const char *s = str, *good = str;
      while (nmatches == 0xFFFF || nmatches < p1) {
        if (!(s = MatchNode(&_nodes[size_t(node->left)], s, greedystop))) break;
        ++nmatches;
        good = s;
        if (greedystop) {
          // a stop that matches nothing would always stop: skip the check then
          if (greedystop->type != OP_GREEDY || ((greedystop->right >> 16) & 0xFFFF) != 0) {
            const Node* gnext = nullptr;
            if (greedystop->next != -1) gnext = &_nodes[size_t(greedystop->next)];
            else if (next && next->next != -1) gnext = &_nodes[size_t(next->next)];
            if (MatchNode(greedystop, s, gnext)) {
              if (p0 == p1 && p0 == nmatches) break;
              if (nmatches >= p0 && p1 == 0xFFFF) break;
              if (nmatches >= p0 && nmatches <= p1) break;
            }
          }
        }
        if (s >= _eol || _steps > kMaxSteps) break;
      }
      if (p0 == p1 && p0 == nmatches) return good;
      if (nmatches >= p0 && p1 == 0xFFFF) return good;
      if (nmatches >= p0 && nmatches <= p1) return good;
      return nullptr;
    }
    case OP_OR: {
      for (int side : {node->left, node->right}) {
        const char* asd = str;
        const Node* temp = &_nodes[size_t(side)];
        while ((asd = MatchNode(temp, asd, nullptr))) {
          if (temp->next == -1) return asd;
          temp = &_nodes[size_t(temp->next)];
        }
      }
      return nullptr;
    }
    case OP_EXPR:
    case OP_NOCAPEXPR: {
      const Node* n = &_nodes[size_t(node->left)];
      const char* cur = str;
      int capture = -1;
      if (type != OP_NOCAPEXPR && node->right == _currsubexp) {
        capture = _currsubexp;
        _matches[size_t(capture)].begin = cur;
        ++_currsubexp;
      }
      for (;;) {
        const Node* subnext = n->next != -1 ? &_nodes[size_t(n->next)] : next;
        if (!(cur = MatchNode(n, cur, subnext))) {
          if (capture != -1) _matches[size_t(capture)] = Capture();
          return nullptr;
        }
        if (n->next == -1) break;
        n = &_nodes[size_t(n->next)];
      }
      if (capture != -1) _matches[size_t(capture)].len = cur - _matches[size_t(capture)].begin;
      return cur;
    }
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
      bool in = MatchClass(&_nodes[size_t(node->left)], static_cast<signed char>(*str));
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

bool Regex::MatchAll(const char* text) {
  _bol = text;
  _eol = text + strlen(text);
  _currsubexp = 0;
  _steps = 0;
  const char* res = MatchNode(&_nodes[0], text, nullptr);
  return res && res == _eol;
}

bool Regex::Search(const char* text, size_t start, Match& found) {
  const char* begin = text + start;
  const char* end = begin + strlen(begin);
  if (begin >= end) return false;
  _bol = begin;
  _eol = end;
  _steps = 0;
  const char* cur = nullptr;
  int node = _first;
  do {
    cur = begin;
    while (node != -1) {
      _currsubexp = 0;
      cur = MatchNode(&_nodes[size_t(node)], cur, nullptr);
      if (!cur) break;
      node = _nodes[size_t(node)].next;
    }
    ++begin;
  } while (!cur && begin != end && _steps <= kMaxSteps);
  if (!cur) return false;
  --begin;
  found.begin = long(begin - text);
  found.end = long(cur - text);
  return true;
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
