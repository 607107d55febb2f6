// Tokenizer of the Squirrel 2.2 language.
#ifndef GLOAM_SQUIRREL_LEXER_H
#define GLOAM_SQUIRREL_LEXER_H

#include <cstddef>
#include <string>

enum Token {
  TK_EOF = 0,
  TK_IDENTIFIER = 256, TK_STRING_LITERAL, TK_INTEGER, TK_FLOAT,
  TK_BREAK, TK_CASE, TK_CATCH, TK_CLASS, TK_CLONE, TK_CONTINUE, TK_CONST, TK_DEFAULT, TK_DELEGATE,
  TK_DELETE, TK_ELSE, TK_ENUM, TK_EXTENDS, TK_FOR, TK_FOREACH, TK_FUNCTION, TK_IF, TK_IN, TK_LOCAL,
  TK_NULL, TK_RESUME, TK_RETURN, TK_SWITCH, TK_THIS, TK_THROW, TK_TRY, TK_TYPEOF, TK_WHILE,
  TK_PARENT, TK_YIELD, TK_CONSTRUCTOR, TK_VARGC, TK_VARGV, TK_INSTANCEOF, TK_TRUE, TK_FALSE,
  TK_STATIC, TK_DO,
  TK_EQ, TK_NE, TK_LE, TK_GE, TK_AND, TK_OR, TK_NEWSLOT, TK_PLUSEQ, TK_MINUSEQ, TK_MULEQ, TK_DIVEQ,
  TK_MODEQ, TK_PLUSPLUS, TK_MINUSMINUS, TK_SHIFTL, TK_SHIFTR, TK_USHIFTR, TK_DOUBLE_COLON,
  TK_VARPARAMS, TK_ATTR_OPEN, TK_ATTR_CLOSE,
};

struct LexError {
  std::string msg;
};

class Lexer {
 public:
  Lexer(const char* src, size_t len) : _src(src), _len(len) { Next(); }
  int Lex();  // next token; throws LexError
  int token = 0;
  bool newlineBefore = false;  // a line feed lay between the previous token and this one
  std::string sval;
  int32_t ival = 0;
  float fval = 0;
  int line = 1;
  int column = 0;
  int tokenLine = 1;
  int tokenColumn = 0;
  static const char* TokenText(int tok);

 private:
  const char* _src;
  size_t _len;
  size_t _pos = 0;
  int _ch = 0;
  void Next();
  [[noreturn]] void Error(const char* msg);
  int ReadString(int delim, bool verbatim);
  int ReadNumber();
  int ReadIdentifier();
  void SkipBlockComment();
};

#endif
