/*
 * Implements an owned string whose methods keep a zero at buffer[length] and a capacity of at
 * least length + 1. Assignment and += go through AssignChars and AppendChars, which reuse the
 * block when it is large enough. Mid, Left and Right return new strings and cut a count that
 * reaches past the end. Lengths and positions count bytes.
 */
#include "foundation/CStr.h"

#include <cstring>

namespace {

int TextLength(const char* text) { return static_cast<int>(std::strlen(text)); }

// Characters of text before its zero, looking at no more than maxCount of them.
int BoundedLength(const char* text, int maxCount) {
  // The bound is tested before the character, so a text of maxCount characters needs no zero after
  // it; a negative maxCount gives 0.
  int n = 0;
  while (n < maxCount && text[n] != '\0') ++n;
  return n;
}

}  // namespace

CStr::CStr() : buffer(new char[1]), capacity(1), length(0) { buffer[0] = '\0'; }

// Members are initialised in declaration order, buffer before length, so the block is allocated in
// the body, where length is known.
CStr::CStr(const char* text) : buffer(nullptr), capacity(0), length(TextLength(text)) {
  buffer = new char[length + 1];
  capacity = length + 1;
  std::memcpy(buffer, text, length + 1);
}

CStr::CStr(const char* text, int maxCount)
    : buffer(nullptr), capacity(0), length(BoundedLength(text, maxCount)) {
  // The block is sized for maxCount even when the text is shorter: "abc" with maxCount 10 gets 11
  // bytes and length 3.
  buffer = new char[maxCount + 1];
  capacity = maxCount + 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

CStr::CStr(const CStr& other) : buffer(nullptr), capacity(0), length(other.length) {
  buffer = new char[length + 1];
  capacity = length + 1;
  std::memcpy(buffer, other.buffer, length + 1);
}

CStr::CStr(const CStr& other, int maxCount)
    : buffer(nullptr), capacity(0), length(other.length < maxCount ? other.length : maxCount) {
  buffer = new char[maxCount + 1];
  capacity = maxCount + 1;
  std::memcpy(buffer, other.buffer, length);
  buffer[length] = '\0';
}

CStr::~CStr() { delete[] buffer; }

// The new block is obtained before the old one is freed, so a failed allocation leaves the
// string as it was.
void CStr::AssignChars(const char* text, int count) {
  if (capacity < count + 1) {
    char* block = new char[count + 1];
    std::memcpy(block, text, count);
    delete[] buffer;
    buffer = block;
    capacity = count + 1;
  } else {
    // The text may lie inside this same buffer, and memcpy does not allow overlapping ranges.
    std::memmove(buffer, text, count);
  }
  buffer[count] = '\0';
  length = count;
}

void CStr::AppendChars(const char* text, int count) {
  const int newLength = length + count;
  if (capacity < newLength + 1) {
    char* block = new char[newLength + 1];
    std::memcpy(block, buffer, length);
    // The text may point into the old block, as in s += s, so it is copied before that block is
    // freed.
    std::memcpy(block + length, text, count);
    delete[] buffer;
    buffer = block;
    capacity = newLength + 1;
  } else {
    std::memmove(buffer + length, text, count);
  }
  buffer[newLength] = '\0';
  length = newLength;
}

// AssignChars moves within its own buffer, so a self-assignment copies nothing away.
CStr& CStr::operator=(const CStr& other) {  // NOLINT(bugprone-unhandled-self-assignment)
  AssignChars(other.buffer, other.length);
  return *this;
}

CStr& CStr::operator=(const char* text) {
  AssignChars(text, TextLength(text));
  return *this;
}

CStr& CStr::operator+=(const CStr& other) {
  AppendChars(other.buffer, other.length);
  return *this;
}

CStr& CStr::operator+=(const char* text) {
  AppendChars(text, TextLength(text));
  return *this;
}

void CStr::Set(const char* text) {
  CStr copy(text);
  *this = copy;
}

CStr CStr::Mid(int pos, int count) const {
  if (pos < 0 || pos > length) return CStr();
  // With length 5, pos 3 and count 10, count becomes 2; pos equal to length leaves 0.
  if (count > length - pos) count = length - pos;  // pos + count could overflow
  if (count < 0) count = 0;                        // a negative count gives the empty string
  CStr part(buffer + pos, count);
  return CStr(part);
}

CStr CStr::Left(int count) const {
  if (count > length) count = length;
  if (count <= 0) return CStr();
  CStr part(*this, count);
  return CStr(part);
}

CStr CStr::Right(int count) const {
  if (count > length) count = length;
  if (count <= 0) return CStr();
  // The tail runs up to the string's own zero, so no count is passed: "abcdef" with count 2 starts
  // at offset 4.
  CStr part(buffer + length - count);
  return CStr(part);
}

int CStr::Find(const char* text) const {
  const int m = TextLength(text);
  if (m > length) return -1;
  // The last start tried is length - m, which keeps the comparison inside the characters; an empty
  // text matches at 0.
  for (int j = 0; j <= length - m; ++j) {
    if (std::memcmp(buffer + j, text, m) == 0) return j;
  }
  return -1;
}

int CStr::ReverseFind(char ch) const {
  for (int j = length - 1; j >= 0; --j) {
    if (buffer[j] == ch) return j;
  }
  return -1;
}

CStr operator+(const CStr& left, const char* right) {
  CStr result(left);
  result += right;
  return result;
}

CStr operator+(const CStr& left, const CStr& right) {
  CStr result(left);
  result += right;
  return result;
}
