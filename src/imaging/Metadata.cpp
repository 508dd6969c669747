// EditMetadata: the EXIF, IPTC and XMP blocks of a picture read, edited and written back through
// Exiv2, each only as far as the job needs it.

#include "imaging/Metadata.h"

#include <QStringList>
#include <algorithm>
#include <cctype>
#include <exiv2/exiv2.hpp>
#include <new>
#include <set>
#include <string>

#include "imaging/MetadataLibrary.h"

namespace {

using MetadataLibrary::ErrorCount;
using MetadataLibrary::WithXmpToolkit;

// What a JPEG segment holds after its length, less the prefix that names its content:
// "Exif\0\0" for EXIF, the XMP namespace and its NUL for XMP.
constexpr qsizetype kJpegExifBytes = 65533 - 6;
constexpr qsizetype kJpegXmpBytes = 65533 - 29;

// IPTC's own limits on the two texts it gets stamped, in bytes.
constexpr qsizetype kIptcBylineBytes = 32;
constexpr qsizetype kIptcCopyrightBytes = 128;

QString SizeText(qsizetype bytes) {
  if (bytes >= (qsizetype(1) << 20))
    return QStringLiteral("%1 MB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
  return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
}

QString TooLarge(const QString& block, qsizetype size, qsizetype limit) {
  return QStringLiteral("%1 (%2, more than the %3 read)")
      .arg(block, SizeText(size), SizeText(limit));
}

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

const Exiv2::byte* BytesOf(const QByteArray& block) {
  return reinterpret_cast<const Exiv2::byte*>(block.constData());
}

QByteArray FromBuffer(const Exiv2::byte* data, std::size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

bool HasTiffHeader(const QByteArray& block) {
  return block.startsWith(QByteArrayLiteral("II*\0")) ||
         block.startsWith(QByteArrayLiteral("MM\0*"));
}

// --- EXIF

struct ExifPart {
  Exiv2::ExifData Data;
  Exiv2::ByteOrder Order = Exiv2::littleEndian;
  bool Damaged = false;  // read with errors: written anew from what could be read
  bool Changed = false;
};

// Reads the block; false when it is left out (the reason added to left).
bool ReadExif(const QByteArray& block, ExifPart& exif, QStringList& left) {
  if (block.size() > kMaxExifBytes) {
    left << TooLarge(QStringLiteral("the EXIF block"), block.size(), kMaxExifBytes);
    return false;
  }
  ErrorCount errors;
  bool failed = false;
  try {
    const Exiv2::ByteOrder order =
        Exiv2::ExifParser::decode(exif.Data, BytesOf(block), std::uint32_t(block.size()));
    if (order != Exiv2::invalidByteOrder) exif.Order = order;
  } catch (const std::exception&) {
    exif.Data.clear();
    failed = true;
  }
  // An entry whose value lay outside the block is kept by the library with nothing in it.
  for (auto it = exif.Data.begin(); it != exif.Data.end();)
    it = it->size() == 0 ? exif.Data.erase(it) : std::next(it);
  if (exif.Data.empty()) {
    if (failed || errors.Errors() > 0 || !HasTiffHeader(block))
      left << QStringLiteral("the EXIF block (unreadable)");
    return false;
  }
  if (errors.Errors() > 0) {
    exif.Damaged = exif.Changed = true;
    left << QStringLiteral("damaged EXIF entries (%1)").arg(errors.Errors());
  }
  return true;
}

// Location, serial numbers (and the unique picture id that may be made from one), the owner,
// maker notes and thumbnails. Of the EXIF block's directories only the image, EXIF and
// interoperability ones stay: the GPS directory, the thumbnail's, sub-images and every maker
// note's go.
bool IsPrivateExif(const Exiv2::Exifdatum& datum) {
  const std::string group = datum.groupName();
  if (group == "Image") {
    switch (datum.tag()) {
      case 0x8825:  // GPSTag: the GPS directory
      case 0xc62f:  // CameraSerialNumber
      case 0xc634:  // DNGPrivateData
      case 0x02bc:  // XMLPacket, a copy of XMP
      case 0x83bb:  // IPTCNAA, a copy of IPTC
      case 0x8649:  // ImageResources, Photoshop's, with their own IPTC and thumbnail
        return true;
      default:
        return false;
    }
  }
  if (group == "Photo") {
    switch (datum.tag()) {
      case 0x927c:  // MakerNote
      case 0xa420:  // ImageUniqueID, which some cameras derive from the body's serial number
      case 0xa430:  // CameraOwnerName
      case 0xa431:  // BodySerialNumber
      case 0xa435:  // LensSerialNumber
        return true;
      default:
        return false;
    }
  }
  return group != "Iop";
}

bool RemovePrivateExif(ExifPart& exif) {
  const long before = exif.Data.count();
  for (auto it = exif.Data.begin(); it != exif.Data.end();)
    it = IsPrivateExif(*it) ? exif.Data.erase(it) : std::next(it);
  return exif.Data.count() != before;
}

// The block with the part's entries: the original updated in place where the library can (the
// entries kept their sizes), else written anew. Empty when nothing is left or it fails.
QByteArray WriteExif(const QByteArray& original, const ExifPart& exif, bool anew) {
  if (exif.Data.empty()) return {};
  try {
    Exiv2::Blob blob;
    if (!anew && !original.isEmpty()) {
      QByteArray copy(original.constData(), original.size());
      const Exiv2::WriteMethod method =
          Exiv2::ExifParser::encode(blob, reinterpret_cast<const Exiv2::byte*>(copy.data()),
                                    std::uint32_t(copy.size()), exif.Order, exif.Data);
      if (method == Exiv2::wmNonIntrusive && blob.empty()) return copy;
    } else {
      Exiv2::ExifParser::encode(blob, nullptr, 0, exif.Order, exif.Data);
    }
    return blob.empty() ? QByteArray() : FromBuffer(blob.data(), blob.size());
  } catch (const std::exception&) {
    return {};
  }
}

void EditExif(PictureParams& params, const MetadataEdit& edit, QStringList& left) {
  ExifPart exif;
  const bool stamp = !edit.Author.isEmpty() || !edit.Copyright.isEmpty();
  if (!params.Exif.isEmpty() && !ReadExif(params.Exif, exif, left)) params.Exif.clear();
  if (edit.RemovePrivate && RemovePrivateExif(exif)) exif.Changed = true;
  if (stamp) {
    if (!edit.Author.isEmpty()) exif.Data["Exif.Image.Artist"] = Utf8(edit.Author);
    if (!edit.Copyright.isEmpty()) exif.Data["Exif.Image.Copyright"] = Utf8(edit.Copyright);
    exif.Changed = true;
  }
  // A JPEG segment holds 64 KB: written anew, the library leaves out the previews and the
  // largest entries until the block fits.
  const bool tooLargeForJpeg = edit.ForJpeg && params.Exif.size() > kJpegExifBytes;
  if (!exif.Changed && !tooLargeForJpeg) return;
  const qsizetype before = params.Exif.size();
  params.Exif = WriteExif(params.Exif, exif, exif.Damaged || tooLargeForJpeg);
  if (params.Exif.isEmpty() && !exif.Data.empty()) {
    left << QStringLiteral("the EXIF block (could not be written)");
  } else if (edit.ForJpeg && params.Exif.size() > kJpegExifBytes) {
    left << QStringLiteral("the EXIF block (%1, more than a JPEG file holds)")
                .arg(SizeText(params.Exif.size()));
    params.Exif.clear();
  } else if (tooLargeForJpeg) {
    left << QStringLiteral(
                "the EXIF previews and large entries that a JPEG file cannot hold "
                "(%1 of %2)")
                .arg(SizeText(before - params.Exif.size()), SizeText(before));
  }
}

// --- IPTC

struct IptcPart {
  Exiv2::IptcData Data;
  bool Changed = false;
};

bool ReadIptc(const QByteArray& block, IptcPart& iptc, QStringList& left) {
  if (block.size() > kMaxIptcBytes) {
    left << TooLarge(QStringLiteral("the IPTC block"), block.size(), kMaxIptcBytes);
    return false;
  }
  ErrorCount errors;
  int result = 1;
  try {
    result = Exiv2::IptcParser::decode(iptc.Data, BytesOf(block), std::uint32_t(block.size()));
  } catch (const std::exception&) {
    result = 1;
  }
  if (result != 0 || iptc.Data.empty()) {
    iptc.Data.clear();
    left << QStringLiteral("the IPTC block (unreadable)");
    return false;
  }
  if (errors.Errors() > 0) {
    iptc.Changed = true;
    left << QStringLiteral("damaged IPTC records (%1)").arg(errors.Errors());
  }
  return true;
}

// The location fields of the application record: location code and name (26, 27), city (90),
// sub-location (92), province or state (95), country code and name (100, 101).
bool IsPrivateIptc(const Exiv2::Iptcdatum& datum) {
  if (datum.record() != Exiv2::IptcDataSets::application2) return false;
  switch (datum.tag()) {
    case 26:
    case 27:
    case 90:
    case 92:
    case 95:
    case 100:
    case 101:
      return true;
    default:
      return false;
  }
}

// The text as IPTC can hold it, cut to its limit at a character's end: UTF-8 where the block's
// records are (or can be declared) UTF-8, else Latin-1. Empty when it cannot be held.
std::string IptcText(const QString& text, bool utf8, qsizetype maxBytes) {
  QString cut = text;
  for (;;) {
    QByteArray bytes;
    if (utf8) {
      bytes = cut.toUtf8();
    } else {
      const bool latin1 =
          std::all_of(cut.begin(), cut.end(), [](QChar c) { return c.unicode() < 256; });
      if (!latin1) return {};
      bytes = cut.toLatin1();
    }
    if (bytes.size() <= maxBytes) return std::string(bytes.constData(), std::size_t(bytes.size()));
    cut.chop(cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
  }
}

void StampIptc(IptcPart& iptc, const MetadataEdit& edit) {
  const QString texts = edit.Author + edit.Copyright;
  const bool ascii =
      std::all_of(texts.begin(), texts.end(), [](QChar c) { return c.unicode() < 128; });
  const char* charset = iptc.Data.detectCharset();
  const bool utf8 = charset && (std::string(charset) == "UTF-8" || std::string(charset) == "ASCII");
  if (!ascii && utf8) iptc.Data["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
  auto set = [&](const char* key, const QString& text, qsizetype maxBytes) {
    if (text.isEmpty()) return;
    const Exiv2::IptcKey k(key);
    for (auto it = iptc.Data.begin(); it != iptc.Data.end();)
      it = it->key() == k.key() ? iptc.Data.erase(it) : std::next(it);
    const std::string value = IptcText(text, utf8, maxBytes);
    if (!value.empty()) iptc.Data[key] = value;
  };
  set("Iptc.Application2.Byline", edit.Author, kIptcBylineBytes);
  set("Iptc.Application2.Copyright", edit.Copyright, kIptcCopyrightBytes);
  iptc.Changed = true;
}

// Returns whether the IPTC records were read (and can be copied into XMP).
bool EditIptc(PictureParams& params, const MetadataEdit& edit, IptcPart& iptc, QStringList& left) {
  if (params.Iptc.isEmpty()) return false;
  if (!ReadIptc(params.Iptc, iptc, left)) {
    params.Iptc.clear();
    return false;
  }
  if (edit.RemovePrivate) {
    const long before = iptc.Data.count();
    for (auto it = iptc.Data.begin(); it != iptc.Data.end();)
      it = IsPrivateIptc(*it) ? iptc.Data.erase(it) : std::next(it);
    if (iptc.Data.count() != before) iptc.Changed = true;
  }
  if (!edit.Author.isEmpty() || !edit.Copyright.isEmpty()) StampIptc(iptc, edit);
  if (iptc.Changed) {
    try {
      const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(iptc.Data);
      params.Iptc =
          encoded.size_ > 0 ? FromBuffer(encoded.pData_, std::size_t(encoded.size_)) : QByteArray();
    } catch (const std::exception&) {
      params.Iptc.clear();
      left << QStringLiteral("the IPTC block (could not be written)");
      return false;
    }
  }
  return !iptc.Data.empty();
}

// --- XMP

// The key of the property a datum belongs to: "Xmp.iptcExt.LocationCreated" for
// "Xmp.iptcExt.LocationCreated[1]/Iptc4xmpExt:City".
std::string PropertyKey(const std::string& key) { return key.substr(0, key.find_first_of("[/")); }

// Location, GPS, serial numbers, the unique picture id, the owner and thumbnails, in any
// namespace (cameras, phones and drones have their own): judged by the property's name.
bool IsPrivateXmp(const Exiv2::Xmpdatum& datum) {
  std::string name = PropertyKey(datum.tagName());
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  static const std::set<std::string> kPrivate = {
      "city",          "state",           "country",
      "countrycode",   "countryname",     "location",
      "sublocation",   "provincestate",   "locationcreated",
      "locationshown", "cameraownername", "ownername",
      "thumbnails",    "imageuniqueid"};
  return name.rfind("gps", 0) == 0 || name.find("serialnumber") != std::string::npos ||
         kPrivate.count(name) > 0;
}

void EraseProperty(Exiv2::XmpData& data, const std::string& key) {
  for (auto it = data.begin(); it != data.end();)
    it = PropertyKey(it->key()) == key ? data.erase(it) : std::next(it);
}

void StampXmp(Exiv2::XmpData& data, const MetadataEdit& edit) {
  if (!edit.Author.isEmpty()) {
    EraseProperty(data, "Xmp.dc.creator");
    Exiv2::XmpArrayValue creators(Exiv2::xmpSeq);
    creators.read(Utf8(edit.Author));
    data.add(Exiv2::XmpKey("Xmp.dc.creator"), &creators);
  }
  if (!edit.Copyright.isEmpty()) {
    EraseProperty(data, "Xmp.dc.rights");
    Exiv2::LangAltValue rights;
    rights.value_["x-default"] = Utf8(edit.Copyright);
    data.add(Exiv2::XmpKey("Xmp.dc.rights"), &rights);
  }
}

// Adds to data the IPTC Core properties (the library's mapping of the IPTC records) that it
// lacks, and the IPTC keywords and other list items missing from a list it has: a keyword
// survives whichever of the two a reader looks at. A text the packet has already stays.
// Returns whether anything was added.
bool CopyIptcFields(const Exiv2::IptcData& iptc, Exiv2::XmpData& data) {
  Exiv2::XmpData mapped;
  Exiv2::copyIptcToXmp(iptc, mapped);
  bool added = false;
  for (const Exiv2::Xmpdatum& datum : mapped) {
    const std::string key = PropertyKey(datum.key());
    const auto present = std::find_if(data.begin(), data.end(), [&](const Exiv2::Xmpdatum& d) {
      return PropertyKey(d.key()) == key;
    });
    if (present == data.end()) {
      data.add(datum);
      added = true;
      continue;
    }
    const auto* have = dynamic_cast<const Exiv2::XmpArrayValue*>(&present->value());
    const auto* more = dynamic_cast<const Exiv2::XmpArrayValue*>(&datum.value());
    if (!have || !more || present->key() != key) continue;
    Exiv2::XmpArrayValue merged(*have);
    for (long i = 0; i < more->count(); ++i) {
      const std::string item = more->toString(i);
      bool known = false;
      for (long j = 0; j < merged.count() && !known; ++j) known = merged.toString(j) == item;
      if (!known) {
        merged.read(item);
        added = true;
      }
    }
    present->setValue(&merged);
  }
  return added;
}

// Reads the packet; false with the reason when it cannot be.
bool ReadXmp(const QByteArray& packet, Exiv2::XmpData& data, QString* whyNot) {
  if (packet.size() > kMaxXmpBytes) {
    *whyNot = TooLarge(QStringLiteral("the XMP packet"), packet.size(), kMaxXmpBytes);
    return false;
  }
  // Writers pad a packet with NULs, which the XML parser refuses.
  qsizetype size = packet.size();
  while (size > 0 && packet.at(size - 1) == '\0') --size;
  ErrorCount errors;
  int result = 3;
  try {
    result = Exiv2::XmpParser::decode(data, std::string(packet.constData(), std::size_t(size)));
  } catch (const std::exception&) {
    result = 3;
  }
  if (result != 0) {
    data.clear();
    *whyNot = QStringLiteral("the XMP packet (not valid XMP)");
    return false;
  }
  return true;
}

// Reads, edits and writes back the packet; under the XMP toolkit's lock.
void EditXmpPacket(PictureParams& params, const MetadataEdit& edit, bool stamp,
                   const IptcPart* iptc, QStringList& left) {
  Exiv2::XmpData data;
  QString whyNot;
  if (!params.Xmp.isEmpty() && !ReadXmp(params.Xmp, data, &whyNot)) {
    // A packet that cannot be read keeps its bytes unless something has to change in it (the
    // IPTC fields are then not copied into it).
    if (!edit.RemovePrivate && !stamp) return;
    left << whyNot;
    params.Xmp.clear();
    data.clear();
  }
  bool changed = false;
  if (edit.RemovePrivate) {
    const long before = data.count();
    for (auto it = data.begin(); it != data.end();)
      it = IsPrivateXmp(*it) ? data.erase(it) : std::next(it);
    changed = data.count() != before;
  }
  if (stamp) {
    StampXmp(data, edit);
    changed = true;
  }
  if (iptc && CopyIptcFields(iptc->Data, data)) changed = true;
  if (!changed) return;
  std::string packet;
  if (!data.empty() && Exiv2::XmpParser::encode(packet, data) != 0) {
    left << QStringLiteral("the XMP packet (could not be written)");
    packet.clear();
  }
  params.Xmp = QByteArray(packet.data(), qsizetype(packet.size()));
}

void EditXmp(PictureParams& params, const MetadataEdit& edit, const IptcPart* iptc,
             QStringList& left) {
  const bool stamp = !edit.Author.isEmpty() || !edit.Copyright.isEmpty();
  // Kept as it is, the packet need not be read: one that cannot be would be kept anyway.
  if (edit.RemovePrivate || stamp || iptc)
    WithXmpToolkit([&] { EditXmpPacket(params, edit, stamp, iptc, left); });
  if (edit.ForJpeg && params.Xmp.size() > kJpegXmpBytes) {
    left << QStringLiteral("the XMP packet (%1, more than a JPEG file holds)")
                .arg(SizeText(params.Xmp.size()));
    params.Xmp.clear();
  }
}

}  // namespace

QString EditMetadata(PictureParams& params, const MetadataEdit& edit) {
  QStringList left;
  try {
    EditExif(params, edit, left);
    IptcPart iptc;
    const bool iptcRead = EditIptc(params, edit, iptc, left);
    EditXmp(params, edit, iptcRead ? &iptc : nullptr, left);
  } catch (const std::exception&) {
    // Out of memory, or the library failing where it promised not to: nothing of the blocks
    // can be trusted.
    left << QStringLiteral("every metadata block (it could not be read)");
    params.Exif.clear();
    params.Iptc.clear();
    params.Xmp.clear();
  }
  return left.join(QStringLiteral("; "));
}
