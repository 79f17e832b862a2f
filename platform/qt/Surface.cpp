/*
 * Lends one QPainter to callers that identify themselves by an address. Begin returns it unchanged
 * to its present owner; for a new owner it restarts an image's painter but keeps a printer's
 * running, and reports it as fresh. EndFor gives it up for that owner alone, while End finishes
 * the painting whoever holds it.
 */
#include "platform/qt/Surface.h"

namespace plat::qt {

Surface::Surface(QImage image) : image_(std::move(image)) {}

Surface::Surface(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}

Surface::~Surface() { End(); }

QPaintDevice* Surface::Device() {
  if (printer_) return printer_.get();
  return &image_;
}

QPainter* Surface::Begin(const void* owner, bool* fresh) {
  *fresh = false;
  if (painter_.isActive() && owner_ == owner) return &painter_;
  // A printer's painter must survive a change of owner, because ending it would finish the
  // document.
  if (painter_.isActive() && !printer_) painter_.end();
  owner_ = nullptr;  // until the painter is active for the new owner
  if (!painter_.isActive()) {
    if (!printer_ && image_.isNull()) return nullptr;
    if (!painter_.begin(Device())) return nullptr;
  }
  owner_ = owner;
  *fresh = true;
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, false);
  return &painter_;
}

void Surface::End() {
  if (painter_.isActive()) painter_.end();
  owner_ = nullptr;
}

void Surface::EndFor(const void* owner) {
  // For a printer just the owner is cleared, so the next Begin continues the same document.
  if (owner_ == owner && !printer_) End();
  if (owner_ == owner) owner_ = nullptr;
}

// The painter must end before its image is replaced. A width or height of 0 or less leaves a null
// image, for which Begin returns null.
void Surface::ResetImage(int width, int height, QColor fill) {
  End();
  image_ = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
  image_.fill(fill);
}

}  // namespace plat::qt
