/*
 * Encodes the text as a QR code and paints each dark module as a black square onto a white square
 * image, shifted by a white quiet-zone border.
 */
#include "browser/window/QrCodeImage.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace zent {

QImage QrCodeImage(const std::string& text, int moduleSize) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  // A failed encoding or a module size below one gives a null image.
  if (!code || moduleSize < 1) return {};
  constexpr int kQuiet = 4;
  // For example, a code 21 modules wide with moduleSize 3 gives (21 + 8) * 3 = 87 pixels a side.
  const int side = (code->width + 2 * kQuiet) * moduleSize;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // Bit 0 of each byte: the module is dark.
      if (code->data[y * code->width + x] & 1) {
        painter.fillRect((x + kQuiet) * moduleSize, (y + kQuiet) * moduleSize, moduleSize, moduleSize, Qt::black);
      }
    }
  }
  return image;
}

}  // namespace zent
