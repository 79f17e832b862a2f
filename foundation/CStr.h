#pragma once
// The system's own string of single-byte characters: an owned, zero-terminated heap block
// with its length and the number of bytes allocated. A block that is too small is replaced by
// one of exactly the size needed; a block is never made smaller. Copies copy the characters.
class CStr {
 public:
  CStr();
  CStr(const char* text);  // NOLINT: converting, as texts and strings mix freely
  CStr(const char* text, int maxCount);
  CStr(const CStr& other);
  CStr(const CStr& other, int maxCount);
  ~CStr();

  CStr& operator=(const CStr& other);
  CStr& operator=(const char* text);
  CStr& operator+=(const CStr& other);
  CStr& operator+=(const char* text);
  // Copies the text first, so it may lie inside this string's own block.
  void Set(const char* text);

  CStr Mid(int pos, int count) const;
  CStr Left(int count) const;
  CStr Right(int count) const;
  int Find(const char* text) const;
  int ReverseFind(char ch) const;

  char* buffer;
  int capacity;
  int length;

 private:
  void AssignChars(const char* text, int count);
  void AppendChars(const char* text, int count);
};

CStr operator+(const CStr& left, const char* right);
CStr operator+(const CStr& left, const CStr& right);
