/*
 * Hashes exactly the given bytes in one call, so any row padding within them counts too.
 */
#include "PixelHash.h"

#include <QByteArrayView>
#include <QCryptographicHash>

std::string PixelSha256(const void* pixels, size_t size) {
  const QByteArrayView bytes(static_cast<const char*>(pixels), static_cast<qsizetype>(size));
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}
