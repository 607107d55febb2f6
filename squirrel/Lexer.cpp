// Tokenizer of the Squirrel 2.2 language. Columns count from 0 on the first
// line and from 1 after a line feed; line feeds inside comments and verbatim
// strings advance the line but not the column, as in the original.
#include "squirrel/Lexer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Turns source text into tokens, one for each call of Lex, which branches on the character in _ch
// and consumes it with NextChar. Words, strings and numbers go to ReadId, ReadString and
// ReadNumber, which leave their content in _svalue, _nvalue or _fvalue and return the kind of
// token, so the content must be taken before the next call. A plain one-character token is its own
// character code, and 0 means the end of the source. Bad input goes to Error, and the code after
// such a call counts on it not returning.
struct Keyword {
  const char* text;
  int tok;
};
// Searched from the top in both directions: ReadId goes from text to token, Tok2Str from token to
// text.
const Keyword kKeywords[] = {
    {"while", TK_WHILE}, {"do", TK_DO}, {"if", TK_IF}, {"else", TK_ELSE}, {"break", TK_BREAK},
    {"continue", TK_CONTINUE}, {"return", TK_RETURN}, {"null", TK_NULL}, {"function", TK_FUNCTION},
    {"local", TK_LOCAL}, {"for", TK_FOR}, {"foreach", TK_FOREACH}, {"in", TK_IN}, {"typeof", TK_TYPEOF},
    {"delegate", TK_DELEGATE}, {"delete", TK_DELETE}, {"try", TK_TRY}, {"catch", TK_CATCH},
    {"throw", TK_THROW}, {"clone", TK_CLONE}, {"yield", TK_YIELD}, {"resume", TK_RESUME},
    {"switch", TK_SWITCH}, {"case", TK_CASE}, {"default", TK_DEFAULT}, {"this", TK_THIS},
    {"parent", TK_PARENT}, {"class", TK_CLASS}, {"extends", TK_EXTENDS}, {"constructor", TK_CONSTRUCTOR},
    {"instanceof", TK_INSTANCEOF}, {"vargc", TK_VARGC}, {"vargv", TK_VARGV}, {"true", TK_TRUE},
    {"false", TK_FALSE}, {"static", TK_STATIC}, {"enum", TK_ENUM}, {"const", TK_CONST},
};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(int c) { return c >= '0' && c <= '7'; }
// The test against 128 comes first in these helpers, so the C library is not asked about bytes
// above ASCII, and such bytes cannot be part of a name.
bool IsHexDigit(int c) { return c < 128 && isxdigit(c); }
bool IsExponent(int c) { return c == 'e' || c == 'E'; }
bool IsIdStart(int c) { return c < 128 && (isalpha(c) || c == '_'); }
bool IsIdChar(int c) { return c < 128 && (isalnum(c) || c == '_'); }

}  // namespace

Lexer::Lexer(const char* src, size_t len) : _src(src), _len(len) {
  _currentcolumn = 0;
  // Fills the one character of lookahead that the other methods expect to find in _ch.
  _ch = Next();
}

// Knows keywords only; other tokens give a null pointer, which the caller has to expect.
const char* Lexer::Tok2Str(int tok) {
  for (const Keyword& k : kKeywords)
    if (k.tok == tok) return k.text;
  return nullptr;
}

void Lexer::BlockComment() {
  for (;;) {
    switch (_ch) {
      case '*':
        NextChar();
        if (_ch == '/') {
          NextChar();
          return;
        }
        continue;
      case '\n':
        ++_currentline;
        NextChar();
        continue;
      case 0: Error("missing \"*/\" in comment");
      default: NextChar();
    }
  }
}

int Lexer::Lex() {
  // Taken before white space is skipped, so this is the line on which the previous token ended.
  _lasttokenline = _currentline;
  while (_ch != 0) {
    switch (_ch) {
      case '\t': case '\r': case ' ':
        NextChar();
        continue;
      case '\n':
        ++_currentline;
        // A line feed is not returned as a token but is noted in _curtoken, so it leaves a trace
        // between the tokens on either side of it.
        _prevtoken = _curtoken;
        _curtoken = '\n';
        NextChar();
        // Set after NextChar, so the first character of the new line has column 1 whatever that
        // call did to the count.
        _currentcolumn = 1;
        continue;
      case '/':
        NextChar();
        switch (_ch) {
          case '*':
            NextChar();
            BlockComment();
            continue;
          case '/':
            // Stops at the line feed without consuming it, so that the case above counts the line.
            do NextChar();
            while (_ch != '\n' && _ch != 0);
            continue;
          case '=': NextChar(); return Return(TK_DIVEQ);
          case '>': NextChar(); return Return(TK_ATTR_CLOSE);
          default: return Return('/');
        }
      case '=':
        NextChar();
        if (_ch != '=') return Return('=');
        NextChar();
        return Return(TK_EQ);
      case '<':
        NextChar();
        if (_ch == '=') { NextChar(); return Return(TK_LE); }
        // The longer token wins regardless of what follows: "a<-1" reads as a, TK_NEWSLOT, 1, not
        // as a comparison with a negative number.
        if (_ch == '-') { NextChar(); return Return(TK_NEWSLOT); }
        if (_ch == '<') { NextChar(); return Return(TK_SHIFTL); }
        if (_ch == '/') { NextChar(); return Return(TK_ATTR_OPEN); }
        return Return('<');
      case '>':
        NextChar();
        if (_ch == '=') { NextChar(); return Return(TK_GE); }
        // Takes the longest run of up to three, so ">>>" is one TK_USHIFTR and not a TK_SHIFTR
        // followed by '>'.
        if (_ch == '>') {
          NextChar();
          if (_ch == '>') { NextChar(); return Return(TK_USHIFTR); }
          return Return(TK_SHIFTR);
        }
        return Return('>');
      case '!':
        NextChar();
        if (_ch != '=') return Return('!');
        NextChar();
        return Return(TK_NE);
      case '@': {
        NextChar();
        // Only a double quote may follow, and directly; there are no verbatim character constants.
        if (_ch != '"') Error("string expected");
        int t = ReadString('"', true);
        if (t == -1) Error("error parsing the string");
        return Return(t);
      }
      case '"': case '\'': {
        int t = ReadString(_ch, false);
        if (t == -1) Error("error parsing the string");
        return Return(t);
      }
      case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',': case '?': case '^':
      case '~': {
        int c = _ch;
        NextChar();
        return Return(c);
      }
      case '.':
        // One dot or three are tokens, two are an error. A number cannot start with a dot: ".5"
        // gives '.' and then the integer 5.
        NextChar();
        if (_ch != '.') return Return('.');
        NextChar();
        if (_ch != '.') Error("invalid token '..'");
        NextChar();
        return Return(TK_VARPARAMS);
      case '&':
        NextChar();
        if (_ch != '&') return Return('&');
        NextChar();
        return Return(TK_AND);
      case '|':
        NextChar();
        if (_ch != '|') return Return('|');
        NextChar();
        return Return(TK_OR);
      case ':':
        NextChar();
        if (_ch != ':') return Return(':');
        NextChar();
        return Return(TK_DOUBLE_COLON);
      case '*':
        NextChar();
        if (_ch == '=') { NextChar(); return Return(TK_MULEQ); }
        return Return('*');
      case '%':
        NextChar();
        if (_ch == '=') { NextChar(); return Return(TK_MODEQ); }
        return Return('%');
      case '-':
        // The sign is never part of a number here: "-5" comes out as '-' and 5.
        NextChar();
        if (_ch == '=') { NextChar(); return Return(TK_MINUSEQ); }
        if (_ch == '-') { NextChar(); return Return(TK_MINUSMINUS); }
        return Return('-');
      case '+':
        NextChar();
        if (_ch == '=') { NextChar(); return Return(TK_PLUSEQ); }
        if (_ch == '+') { NextChar(); return Return(TK_PLUSPLUS); }
        return Return('+');
      default: {
        if (IsDigit(_ch)) return Return(ReadNumber());
        if (IsIdStart(_ch)) return Return(ReadId());
        // Other printable characters and bytes from 128 up are returned as their own code; ASCII
        // control characters are refused.
        int c = _ch;
        if (c < 128 && iscntrl(c)) Error("unexpected character(control)");
        NextChar();
        return Return(c);
      }
    }
  }
  return 0;
}

int Lexer::ReadId() {
  _svalue.clear();
  // The first character has already passed IsIdStart, so it is taken without a test.
  do {
    _svalue.push_back(char(_ch));
    NextChar();
  } while (IsIdChar(_ch));
  // The whole word is compared, so "format" is not mistaken for "for". After a keyword, _svalue
  // still holds its text.
  for (const Keyword& k : kKeywords)
    if (_svalue == k.text) return k.tok;
  return TK_IDENTIFIER;
}

int Lexer::ReadString(int delim, bool verbatim) {
  _svalue.clear();
  NextChar();
  // Only a source that ends right behind the opening quote gives -1; one that ends later is
  // reported in the loop below.
  if (_ch == 0) return -1;
  // Goes round again only after a doubled quote in a verbatim string: @"a""b" yields a"b.
  for (;;) {
    while (_ch != delim) {
      switch (_ch) {
        case 0: Error("unfinished string");
        case '\n':
          if (!verbatim) Error("newline in a constant");
          _svalue.push_back(char(_ch));
          NextChar();
          ++_currentline;
          break;
        case '\\':
          // Verbatim strings have no escapes, so the backslash is kept and the next character is
          // read as usual.
          if (verbatim) {
            _svalue.push_back('\\');
            NextChar();
            break;
          }
          NextChar();
          switch (_ch) {
            case 'x': {
              NextChar();
              if (!IsHexDigit(_ch)) Error("hexadecimal number expected");
              // Room for four digits and the closing zero that strtoul needs.
              char temp[5];
              int n = 0;
              while (IsHexDigit(_ch) && n < 4) {
                temp[n++] = char(_ch);
                NextChar();
              }
              temp[n] = 0;
              // Only the low 8 bits are kept: \x0141 is 0x141 and is stored as 0x41, the letter A.
              // Up to four hex digits are taken, so one that is meant as text right after the
              // escape is swallowed.
              _svalue.push_back(char(strtoul(temp, nullptr, 16)));
              break;
            }
            case 't': _svalue.push_back('\t'); NextChar(); break;
            case 'a': _svalue.push_back('\a'); NextChar(); break;
            case 'b': _svalue.push_back('\b'); NextChar(); break;
            case 'n': _svalue.push_back('\n'); NextChar(); break;
            case 'r': _svalue.push_back('\r'); NextChar(); break;
            case 'v': _svalue.push_back('\v'); NextChar(); break;
            case 'f': _svalue.push_back('\f'); NextChar(); break;
            // Takes the single 0 and no further octal digits: "\012" is a zero byte followed by
            // the text 12.
            case '0': _svalue.push_back('\0'); NextChar(); break;
            case '\\': _svalue.push_back('\\'); NextChar(); break;
            case '"': _svalue.push_back('"'); NextChar(); break;
            case '\'': _svalue.push_back('\''); NextChar(); break;
            default: Error("unrecognised escaper char");
          }
          break;
        default:
          _svalue.push_back(char(_ch));
          NextChar();
      }
    }
    NextChar();
    if (verbatim && _ch == '"') {  // a doubled quote stands for one
      _svalue.push_back('"');
      NextChar();
      continue;
    }
    break;
  }
  // Single quotes make an integer, not a string. The length is counted in bytes after escapes, so
  // a character that takes two bytes in the source is too long.
  if (delim == '\'') {
    if (_svalue.empty()) Error("empty constant");
    if (_svalue.size() > 1) Error("constant too long");
    // The byte is read as signed, so '\xFF' is -1 and not 255.
    _nvalue = static_cast<signed char>(_svalue[0]);
    return TK_INTEGER;
  }
  return TK_STRING_LITERAL;
}

// Reads as long as the text looks like a number; the C library then takes
// what it can ("1.2.3" is 1.2, "1e5e2" is 1e5).
int Lexer::ReadNumber() {
  enum { TINT, TFLOAT, THEX, TSCIENTIFIC, TOCTAL } type = TINT;
  int firstchar = _ch;
  std::string text;
  NextChar();
  // A leading 0 selects another base only if x or an octal digit follows. "017" is octal and gives
  // 15, while "0", "0.5" and "09" are read as decimal.
  if (firstchar == '0' && (toupper(_ch) == 'X' || IsOctalDigit(_ch))) {
    if (IsOctalDigit(_ch)) {
      type = TOCTAL;
      while (IsOctalDigit(_ch)) {
        text.push_back(char(_ch));
        NextChar();
      }
      // An 8 or 9 after octal digits is refused, so "018" does not turn into 1 followed by 8.
      if (IsDigit(_ch)) Error("invalid octal number");
    } else {
      NextChar();
      type = THEX;
      while (IsHexDigit(_ch)) {
        text.push_back(char(_ch));
        NextChar();
      }
      // Eight digits fill the 32 bits of the result; leading zeros count towards the limit.
      if (text.size() > 8) Error("too many digits for an Hex number");
    }
  } else {
    text.push_back(char(firstchar));
    while (_ch == '.' || IsDigit(_ch) || IsExponent(_ch)) {
      // A dot after an exponent sets the type back to TFLOAT, which makes no difference because
      // both types are converted the same way.
      if (_ch == '.' || IsExponent(_ch)) type = TFLOAT;
      if (IsExponent(_ch)) {
        type = TSCIENTIFIC;
        text.push_back(char(_ch));
        NextChar();
        if (_ch == '+' || _ch == '-') {
          text.push_back(char(_ch));
          NextChar();
        }
        // Checked here because a digit must follow the exponent or its sign; that digit is then
        // added by the common step below.
        if (!IsDigit(_ch)) Error("exponent expected");
      }
      text.push_back(char(_ch));
      NextChar();
    }
  }
  // Unsigned, so digits beyond 32 bits wrap round without undefined behaviour, unlike a signed
  // sum.
  uint32_t v = 0;
  switch (type) {
    case TSCIENTIFIC:
    case TFLOAT:
      // Converted in double precision and then narrowed to float.
      _fvalue = float(strtod(text.c_str(), nullptr));
      return TK_FLOAT;
    case TINT:
      for (char c : text) v = v * 10 + uint32_t(c - '0');
      break;
    case THEX:
      for (char c : text) v = v * 16 + uint32_t(IsDigit(c) ? c - '0' : toupper(c) - 'A' + 10);
      break;
    case TOCTAL:
      for (char c : text) v = v * 8 + uint32_t(c - '0');
      break;
  }
  // The upper half of the unsigned range turns negative: 0xFFFFFFFF and 4294967295 both give -1,
  // and 2147483648 gives -2147483648.
  _nvalue = int32_t(v);
  return TK_INTEGER;
}
