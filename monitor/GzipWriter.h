#pragma once
// Compresses a response body into one gzip member (RFC 1952), on several threads when it is
// large. The body is cut into pieces of kPieceBytes; each piece is deflated on its own (zlib's
// fastest level, raw deflate) and ended with a sync flush, so that the pieces' streams, put
// one after the other, make one deflate stream; the last one ends it. The CRC-32 of the whole
// is combined from the pieces' own. A reader sees one ordinary gzip member. Pieces that start
// without the previous piece's window lose nothing that shows here: an exposition of 1 000
// modems (394 KB) came to 46.0 KB in pieces of 32 KiB, 48.5 KB as one stream.
//
// zlib takes longer to compress an exposition than the exporter takes to write it (about
// 1 ms against 0.4 ms for 1 000 modems); with the pieces compressed side by side the scrape
// waits for about a third of that. The helpers sleep between bodies; waking them costs some
// 100 us, so the pieces are small enough for a helper that wakes late to still take its share,
// and a server that expects to compress a body it has yet to write wakes them first (Expect):
// they wait for it busily while the body is written, for at most kExpectMs (long enough for
// the exposition of a thousand modems; a larger one is long enough to write that a helper
// woken when it is done starts early enough, and the helpers sleep rather than spin meanwhile).
#include <atomic>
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
  static constexpr std::size_t kPieceBytes = std::size_t{32} << 10;
  static constexpr int kExpectMs = 2;

  // `helpers` threads of its own beside the caller's (0: the caller compresses alone). The
  // threads take no signal the caller blocks: start it with the signals blocked.
  explicit GzipWriter(unsigned helpers);
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  // *out = `body` in gzip form; false when zlib fails. One caller at a time.
  bool Compress(std::string_view body, std::string* out);

  // A body to compress may come soon: the helpers wake now and wait for it busily, until
  // Compress, Idle or kExpectMs, whichever comes first.
  void Expect();
  void Idle();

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
  // Waits busily, without the lock, for pieces to take while a body is expected.
  void AwaitPieces();

  std::vector<std::thread> helpers;
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable finished;
  std::vector<Piece> pieces;
  std::size_t nextPiece = 0;
  std::size_t piecesDone = 0;
  bool stopping = false;
  unsigned expectations = 0;  // Expect calls so far
  std::atomic<bool> expecting{false};
  std::atomic<bool> posted{false};  // pieces wait to be taken
};

}  // namespace monitor
