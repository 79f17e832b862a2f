/*
 * Deflates the pieces of a body on the calling thread and the helpers at once, then joins them
 * behind one header and trailer. Compress fills the shared list under the lock and wakes the
 * helpers; a thread claims the next index in TakePieces, deflates without the lock and counts the
 * piece done. Joining starts only when that count reaches the size of the list. Expect merely gets
 * helpers spinning early; the output does not depend on it.
 */
#include "monitor/GzipWriter.h"

#include <zlib.h>

#include <chrono>

namespace monitor {

namespace {

// ID1 ID2, deflate, no flags, no time, fastest compression (XFL 4), Unix.
constexpr unsigned char kHeader[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 4, 3};

void PutLittleEndian(std::string* out, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<char>((value >> (8 * k)) & 0xff));
}

}  // namespace

GzipWriter::GzipWriter(unsigned count) {
  for (unsigned k = 0; k < count; ++k) helpers.emplace_back([this] { Help(); });
}

GzipWriter::~GzipWriter() {
  {
    // Set under the lock, so that a helper between testing its condition and falling asleep cannot
    // miss the wake-up and leave join waiting forever.
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& helper : helpers) helper.join();
}

void GzipWriter::Deflate(Piece& piece) {
  piece.ok = false;
  piece.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(piece.in.data()),
                                               static_cast<uInt>(piece.in.size())));
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  // The bound of a finished stream, and room for the sync flush's empty block.
  piece.out.resize(deflateBound(&stream, piece.in.size()) + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.in.data()));
  stream.avail_in = static_cast<uInt>(piece.in.size());
  stream.next_out = reinterpret_cast<Bytef*>(piece.out.data());
  stream.avail_out = static_cast<uInt>(piece.out.size());
  const int result = deflate(&stream, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
  // A sync flush is complete only when all input is used and output room is left; a full buffer
  // could mean that bytes are still held inside zlib.
  piece.ok = piece.last ? result == Z_STREAM_END
                        : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
  piece.out.resize(stream.total_out);
  deflateEnd(&stream);
}

void GzipWriter::TakePieces(std::unique_lock<std::mutex>& hold) {
  while (nextPiece < pieces.size()) {
    // The index is claimed under the lock, so no two threads get the same piece. The reference
    // stays valid without it because Compress leaves the vector alone until all pieces are done.
    Piece& piece = pieces[nextPiece++];
    hold.unlock();
    Deflate(piece);
    hold.lock();
    if (++piecesDone == pieces.size()) finished.notify_all();
  }
}

void GzipWriter::Help() {
  std::unique_lock<std::mutex> hold(lock);
  unsigned awaited = 0;  // the last expectation this helper waited for
  for (;;) {
    // A helper that has waited for expectation 3 sleeps again, even with expecting still set,
    // until pieces come or the number reaches 4.
    wake.wait(hold, [&] {
      return stopping || nextPiece < pieces.size() || (expecting.load() && awaited != expectations);
    });
    if (stopping) return;
    if (nextPiece < pieces.size()) {
      TakePieces(hold);
      continue;
    }
    awaited = expectations;
    hold.unlock();
    AwaitPieces();
    hold.lock();
  }
}

void GzipWriter::AwaitPieces() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExpectMs);
  while (expecting.load(std::memory_order_relaxed) && !posted.load(std::memory_order_relaxed) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

void GzipWriter::Expect() {
  if (helpers.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    ++expectations;
    expecting.store(true);
  }
  wake.notify_all();
}

void GzipWriter::Idle() { expecting.store(false); }

bool GzipWriter::Compress(std::string_view body, std::string* out) {
  std::unique_lock<std::mutex> hold(lock);
  pieces.clear();
  std::size_t at = 0;
  // 70000 bytes give pieces of 32768, 32768 and 4464, the third marked last. An empty body still
  // gives one empty last piece, which ends the stream.
  do {
    Piece piece;
    piece.in = body.substr(at, kPieceBytes);
    at += piece.in.size();
    piece.last = at >= body.size();
    pieces.push_back(std::move(piece));
  } while (at < body.size());
  nextPiece = 0;
  piecesDone = 0;
  if (pieces.size() > 1) {
    posted.store(true);
    wake.notify_all();
  }
  TakePieces(hold);
  finished.wait(hold, [&] { return piecesDone == pieces.size(); });
  posted.store(false);

  std::size_t size = sizeof kHeader + 8;
  bool ok = true;
  for (const Piece& piece : pieces) {
    size += piece.out.size();
    ok = ok && piece.ok;
  }
  if (!ok) return false;
  out->clear();
  out->reserve(size);
  out->append(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
  uLong crc = 0;
  for (const Piece& piece : pieces) {
    out->append(piece.out);
    crc = crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.in.size()));
  }
  PutLittleEndian(out, static_cast<std::uint32_t>(crc));
  PutLittleEndian(out, static_cast<std::uint32_t>(body.size() & 0xffffffffu));
  pieces.clear();
  return true;
}

}  // namespace monitor
