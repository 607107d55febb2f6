// Tokenizer of the Squirrel 2.2 language.
#include "squirrel/Lexer.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
struct Keyword {
  const char* text;
  int tok;
};
const Keyword kKeywords[] = {
    {"break", TK_BREAK}, {"case", TK_CASE}, {"catch", TK_CATCH}, {"class", TK_CLASS},
    {"clone", TK_CLONE}, {"continue", TK_CONTINUE}, {"const", TK_CONST}, {"default", TK_DEFAULT},
    {"delegate", TK_DELEGATE}, {"delete", TK_DELETE}, {"else", TK_ELSE}, {"enum", TK_ENUM},
    {"extends", TK_EXTENDS}, {"for", TK_FOR}, {"foreach", TK_FOREACH}, {"function", TK_FUNCTION},
    {"if", TK_IF}, {"in", TK_IN}, {"local", TK_LOCAL}, {"null", TK_NULL}, {"resume", TK_RESUME},
    {"return", TK_RETURN}, {"switch", TK_SWITCH}, {"this", TK_THIS}, {"throw", TK_THROW},
    {"try", TK_TRY}, {"typeof", TK_TYPEOF}, {"while", TK_WHILE}, {"parent", TK_PARENT},
    {"yield", TK_YIELD}, {"constructor", TK_CONSTRUCTOR}, {"vargc", TK_VARGC}, {"vargv", TK_VARGV},
    {"instanceof", TK_INSTANCEOF}, {"true", TK_TRUE}, {"false", TK_FALSE}, {"static", TK_STATIC},
    {"do", TK_DO},
};
}  // namespace

const char* Lexer::TokenText(int tok) {
  for (const Keyword& k : kKeywords)
    if (k.tok == tok) return k.text;
  switch (tok) {
    case TK_IDENTIFIER: return "IDENTIFIER";
    case TK_STRING_LITERAL: return "STRING_LITERAL";
    case TK_INTEGER: return "INTEGER";
    case TK_FLOAT: return "FLOAT";
    case TK_EQ: return "==";
    case TK_NE: return "!=";
    case TK_LE: return "<=";
    case TK_GE: return ">=";
    case TK_AND: return "&&";
    case TK_OR: return "||";
    case TK_NEWSLOT: return "<-";
    case TK_PLUSEQ: return "+=";
    case TK_MINUSEQ: return "-=";
    case TK_MULEQ: return "*=";
    case TK_DIVEQ: return "/=";
    case TK_MODEQ: return "%=";
    case TK_PLUSPLUS: return "++";
    case TK_MINUSMINUS: return "--";
    case TK_SHIFTL: return "<<";
    case TK_SHIFTR: return ">>";
    case TK_USHIFTR: return ">>>";
    case TK_DOUBLE_COLON: return "::";
    case TK_VARPARAMS: return "...";
    case TK_ATTR_OPEN: return "</";
    case TK_ATTR_CLOSE: return "/>";
    case TK_EOF: return "end of file";
  }
  static thread_local char buf[2];
  buf[0] = char(tok);
  buf[1] = 0;
  return buf;
}

void Lexer::Next() {
  if (_pos >= _len) {
    _ch = 0;
    _pos = _len + 1;
    return;
  }
  _ch = static_cast<unsigned char>(_src[_pos++]);
  if (_ch == 0) _ch = ' ';  // embedded zero bytes are blanks, never the end
  ++column;
}

void Lexer::Error(const char* msg) { throw LexError{msg}; }

void Lexer::SkipBlockComment() {
  for (;;) {
    if (_ch == 0) Error("missing \"*/\" in comment");
    if (_ch == '*') {
      Next();
      if (_ch == '/') {
        Next();
        return;
      }
      continue;
    }
    if (_ch == '\n') {
      ++line;
      column = 0;
    }
    Next();
  }
}

int Lexer::Lex() {
  newlineBefore = false;
  for (;;) {
    tokenLine = line;
    tokenColumn = column;
    switch (_ch) {
      case 0: return token = TK_EOF;
      case '\n':
        ++line;
        column = 0;
        newlineBefore = true;
        Next();
        continue;
      case ' ': case '\t': case '\r': case '\f': case '\v':
        Next();
        continue;
      case '/':
        Next();
        if (_ch == '*') {
          Next();
          SkipBlockComment();
          continue;
        }
        if (_ch == '/') {
          while (_ch != '\n' && _ch != 0) Next();
          continue;
        }
        if (_ch == '=') { Next(); return token = TK_DIVEQ; }
        if (_ch == '>') { Next(); return token = TK_ATTR_CLOSE; }
        return token = '/';
      case '=':
        Next();
        if (_ch == '=') { Next(); return token = TK_EQ; }
        return token = '=';
      case '<':
        Next();
        if (_ch == '=') { Next(); return token = TK_LE; }
        if (_ch == '-') { Next(); return token = TK_NEWSLOT; }
        if (_ch == '<') { Next(); return token = TK_SHIFTL; }
        if (_ch == '/') { Next(); return token = TK_ATTR_OPEN; }
        return token = '<';
      case '>':
        Next();
        if (_ch == '=') { Next(); return token = TK_GE; }
        if (_ch == '>') {
          Next();
          if (_ch == '>') { Next(); return token = TK_USHIFTR; }
          return token = TK_SHIFTR;
        }
        return token = '>';
      case '!':
        Next();
        if (_ch == '=') { Next(); return token = TK_NE; }
        return token = '!';
      case '@':
        Next();
        if (_ch != '"') return token = '@';
        return ReadString('"', true);
      case '"': case '\'':
        return ReadString(_ch, false);
      case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',': case '?':
      case '^': case '~': {
        int c = _ch;
        Next();
        return token = c;
      }
      case '.':
        Next();
        if (_ch != '.') return token = '.';
        Next();
        if (_ch != '.') Error("invalid token '..'");
        Next();
        return token = TK_VARPARAMS;
      case '&':
        Next();
        if (_ch == '&') { Next(); return token = TK_AND; }
        return token = '&';
      case '|':
        Next();
        if (_ch == '|') { Next(); return token = TK_OR; }
        return token = '|';
      case ':':
        Next();
        if (_ch == ':') { Next(); return token = TK_DOUBLE_COLON; }
        return token = ':';
      case '*':
        Next();
        if (_ch == '=') { Next(); return token = TK_MULEQ; }
        return token = '*';
      case '%':
        Next();
        if (_ch == '=') { Next(); return token = TK_MODEQ; }
        return token = '%';
      case '-':
        Next();
        if (_ch == '=') { Next(); return token = TK_MINUSEQ; }
        if (_ch == '-') { Next(); return token = TK_MINUSMINUS; }
        return token = '-';
      case '+':
        Next();
        if (_ch == '=') { Next(); return token = TK_PLUSEQ; }
        if (_ch == '+') { Next(); return token = TK_PLUSPLUS; }
        return token = '+';
      default:
        if (isdigit(_ch)) return token = ReadNumber();
        if (isalpha(_ch) || _ch == '_') return token = ReadIdentifier();
        Error("unexpected character");
    }
  }
}

int Lexer::ReadIdentifier() {
  sval.clear();
  while (isalnum(_ch) || _ch == '_') {
    sval.push_back(char(_ch));
    Next();
  }
  for (const Keyword& k : kKeywords)
    if (sval == k.text) return k.tok;
  return TK_IDENTIFIER;
}

static int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Lexer::ReadString(int delim, bool verbatim) {
  sval.clear();
  Next();
  for (;;) {
    if (_ch == 0) Error("unfinished string");
    if (_ch == delim) {
      Next();
      if (verbatim && _ch == delim) {
        sval.push_back(char(delim));
        Next();
        continue;
      }
      break;
    }
    if (_ch == '\n') {
      if (!verbatim) Error("newline in a constant");
      ++line;
      column = 0;
      sval.push_back('\n');
      Next();
      continue;
    }
    if (_ch == '\\' && !verbatim) {
      Next();
      switch (_ch) {
        case 't': sval.push_back('\t'); Next(); break;
        case 'a': sval.push_back('\a'); Next(); break;
        case 'b': sval.push_back('\b'); Next(); break;
        case 'n': sval.push_back('\n'); Next(); break;
        case 'r': sval.push_back('\r'); Next(); break;
        case 'v': sval.push_back('\v'); Next(); break;
        case 'f': sval.push_back('\f'); Next(); break;
        case '0': sval.push_back('\0'); Next(); break;
        case '\\': case '"': case '\'': sval.push_back(char(_ch)); Next(); break;
        case 'x': {
          Next();
          if (HexValue(_ch) < 0) Error("hexadecimal number expected");
          unsigned v = 0;
          for (int n = 0; n < 4 && HexValue(_ch) >= 0; ++n) {
            v = v * 16 + unsigned(HexValue(_ch));
            Next();
          }
          sval.push_back(char(v & 0xFF));
          break;
        }
        default: Error("unrecognised escaper char");
      }
      continue;
    }
    sval.push_back(char(_ch));
    Next();
  }
  if (delim == '\'') {
    if (sval.size() != 1) Error("invalid character");
    ival = static_cast<unsigned char>(sval[0]);
    return token = TK_INTEGER;
  }
  return token = TK_STRING_LITERAL;
}

int Lexer::ReadNumber() {
  std::string text;
  if (_ch == '0') {
    text.push_back('0');
    Next();
    if (_ch == 'x' || _ch == 'X') {
      Next();
      if (HexValue(_ch) < 0) Error("expected hex digits after '0x'");
      uint32_t v = 0;
      while (HexValue(_ch) >= 0) {
        v = v * 16 + uint32_t(HexValue(_ch));
        Next();
      }
      ival = int32_t(v);
      return TK_INTEGER;
    }
    if (isdigit(_ch)) {
      uint32_t v = 0;
      while (isdigit(_ch)) {
        if (_ch > '7') Error("invalid octal number");
        v = v * 8 + uint32_t(_ch - '0');
        Next();
      }
      ival = int32_t(v);
      return TK_INTEGER;
    }
  }
  while (isdigit(_ch)) {
    text.push_back(char(_ch));
    Next();
  }
  bool isfloat = false;
  if (_ch == '.') {
    isfloat = true;
    text.push_back('.');
    Next();
    while (isdigit(_ch)) {
      text.push_back(char(_ch));
      Next();
    }
  }
  if (_ch == 'e' || _ch == 'E') {
    isfloat = true;
    text.push_back('e');
    Next();
    if (_ch == '+' || _ch == '-') {
      text.push_back(char(_ch));
      Next();
    }
    if (!isdigit(_ch)) Error("exponent expected");
    while (isdigit(_ch)) {
      text.push_back(char(_ch));
      Next();
    }
  }
  if (isfloat) {
    fval = strtof(text.c_str(), nullptr);
    return TK_FLOAT;
  }
  uint32_t v = 0;
  for (char c : text) v = v * 10 + uint32_t(c - '0');
  ival = int32_t(v);
  return TK_INTEGER;
}
