// A QR code of a text (libqrencode, error correction M, quiet zone of four modules), black on
// white, each module `moduleSize` pixels square. A null image when the text does not fit.
#pragma once

#include <QImage>
#include <string>

namespace zent {

QImage QrCodeImage(const std::string& text, int moduleSize);

}  // namespace zent
