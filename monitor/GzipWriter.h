#pragma once
// Compresses a response body into one gzip member (RFC 1952), on several threads when it is
// large. The body is cut into pieces of kPieceBytes; each piece is deflated on its own (zlib's
// fastest level, raw deflate) and ended with a sync flush, so that the pieces' streams, put
// one after the other, make one deflate stream; the last one ends it. The CRC-32 of the whole
// is combined from the pieces' own. A reader sees one ordinary gzip member: pieces that start
// without the previous piece's window cost about one per cent of the compressed size.
//
// Compressing an exposition of 1 000 modems (400 KB) takes zlib longer than writing it; with
// the pieces compressed side by side the scrape waits for about a quarter of that.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace monitor {

class GzipWriter {
 public:
  static constexpr std::size_t kPieceBytes = std::size_t{128} << 10;

  // `helpers` threads of its own beside the caller's (0: the caller compresses alone). The
  // threads take no signal the caller blocks: start it with the signals blocked.
  explicit GzipWriter(unsigned helpers);
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  // *out = `body` in gzip form; false when zlib fails. One caller at a time.
  bool Compress(std::string_view body, std::string* out);

 private:
  struct Piece {
    std::string_view in;
    bool last = false;
    std::string out;
    std::uint32_t crc = 0;
    bool ok = false;
  };

  static void Deflate(Piece& piece);
  // Deflates pieces of the job until none is left to take; with `hold` locked.
  void TakePieces(std::unique_lock<std::mutex>& hold);
  void Help();

  std::vector<std::thread> helpers;
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable finished;
  std::vector<Piece> pieces;
  std::size_t nextPiece = 0;
  std::size_t piecesDone = 0;
  bool stopping = false;
};

}  // namespace monitor
