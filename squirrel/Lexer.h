// Tokenizer of the Squirrel 2.2 language.
#ifndef GLOAM_SQUIRREL_LEXER_H
#define GLOAM_SQUIRREL_LEXER_H

#include <cstddef>
#include <cstdint>
#include <string>

// Holds the state of a scanner that turns source bytes into token codes, with one byte of
// lookahead in _ch and the latest token in the public fields. The named codes start at 258, above
// every byte value, so they cannot collide with a character's own code, and 0 marks the end of the
// text.
enum Token {
  TK_EOB = 0,
  TK_IDENTIFIER = 258, TK_STRING_LITERAL, TK_INTEGER, TK_FLOAT,
  TK_DELEGATE, TK_DELETE, TK_EQ, TK_NE, TK_LE, TK_GE, TK_SWITCH, TK_ARROW, TK_AND, TK_OR, TK_IF, TK_ELSE,
  TK_WHILE, TK_BREAK, TK_FOR, TK_DO, TK_NULL, TK_FOREACH, TK_IN, TK_NEWSLOT, TK_MODULO, TK_LOCAL, TK_CLONE,
  TK_FUNCTION, TK_RETURN, TK_TYPEOF, TK_UMINUS, TK_PLUSEQ, TK_MINUSEQ, TK_CONTINUE, TK_YIELD, TK_TRY,
  TK_CATCH, TK_THROW, TK_SHIFTL, TK_SHIFTR, TK_RESUME, TK_DOUBLE_COLON, TK_CASE, TK_DEFAULT, TK_THIS,
  TK_PLUSPLUS, TK_MINUSMINUS, TK_PARENT, TK_USHIFTR, TK_CLASS, TK_EXTENDS, TK_CONSTRUCTOR, TK_INSTANCEOF,
  TK_VARPARAMS, TK_VARGC, TK_VARGV, TK_TRUE, TK_FALSE, TK_MULEQ, TK_DIVEQ, TK_MODEQ, TK_ATTR_OPEN,
  TK_ATTR_CLOSE, TK_STATIC, TK_ENUM, TK_CONST,
};

// A compile error: the message; the lexer's position says where.
struct CompileError {
  std::string msg;
};

class Lexer {
 public:
  // Reads src[0..len); a zero byte ends the text as its end does.
  Lexer(const char* src, size_t len);
  int Lex();
  static const char* Tok2Str(int tok);
  [[noreturn]] void Error(const std::string& msg) const { throw CompileError{msg}; }

  int _curtoken = 0;
  int _prevtoken = -1;
  int _currentline = 1;
  int _currentcolumn = 1;
  int _lasttokenline = 1;
  std::string _svalue;  // text of identifiers and string literals
  int32_t _nvalue = 0;
  float _fvalue = 0;

 private:
  // The cast keeps bytes from 0x80 up positive. Past the end this gives 0, the same as a zero byte
  // in the text.
  int Next() const { return _pos < _len ? static_cast<unsigned char>(_src[_pos]) : 0; }
  void NextChar() {
    // The column counts bytes: a two-byte UTF-8 character moves it by two.
    ++_pos;
    _ch = Next();
    ++_currentcolumn;
  }
  int Return(int t) {
    _prevtoken = _curtoken;
    _curtoken = t;
    return t;
  }
  void BlockComment();
  int ReadString(int delim, bool verbatim);
  int ReadNumber();
  int ReadId();

  const char* _src;
  size_t _len;
  size_t _pos = 0;
  int _ch;
};

#endif
