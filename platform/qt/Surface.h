#pragma once
// What a device context draws on: an image (a window's retained image or an image context's
// own) or a printer. One painter at a time works on a surface; the device context that draws
// next takes it over, so several contexts on one window never paint at once.
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <functional>
#include <memory>

namespace plat::qt {

class Surface {
 public:
  explicit Surface(QImage image);
  explicit Surface(std::unique_ptr<QPrinter> printer);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // The painter for `owner`; `fresh` tells whether it was just begun (its state must be set).
  QPainter* Begin(const void* owner, bool* fresh);
  bool IsOwner(const void* owner) const { return owner_ == owner && painter_.isActive(); }
  // The painter while it is `owner`'s, else null; as cheap as a comparison, since an owner is
  // set only while the painter is active.
  QPainter* Current(const void* owner) { return owner && owner_ == owner ? &painter_ : nullptr; }
  // Ends the painter (an image's pixels are then final; a printer's document is finished).
  void End();
  void EndFor(const void* owner);

  bool IsPrinter() const { return printer_ != nullptr; }
  QImage& Image() { return image_; }
  QPrinter* Printer() const { return printer_.get(); }
  QPaintDevice* Device();
  // Replaces an image surface's image by a new one of the colour given.
  void ResetImage(int width, int height, QColor fill);

  // Called when a device context has finished drawing (the window shows the image again).
  std::function<void()> changed;

 private:
  QImage image_;
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  const void* owner_ = nullptr;
};

}  // namespace plat::qt
