#pragma once
// The .xlsx side of the spreadsheet reader (platform/SpreadsheetReader.h): the package read with
// minizip, each part streamed through QXmlStreamReader as it unpacks, never held whole.
//
// Every part read must unpack whole with its checksum, to the size the package lists, and to at
// most kPartRatio times the file's size (kPartFloor for small files, kMaxPartBytes at most): a
// deflated part may shrink a thousandfold, real workbooks stay far below a hundredfold, so a part
// beyond that bound is refused from the package's directory before a byte of it is unpacked.
#include "platform/SheetReading.h"

#include <optional>

namespace tavrin::xlsx {

constexpr qint64 kPartRatio = 100;
constexpr qint64 kPartFloor = 4LL * 1024 * 1024;
constexpr qint64 kMaxPartBytes = 256LL * 1024 * 1024;
// The most entries the zip's directory may hold: a workbook of kMaxSheets sheets has a few per
// sheet; a directory of hundreds of thousands would take seconds to list.
constexpr int kMaxZipEntries = 10000;

// The worksheets of the workbook in a zip file; no value (and why in *error) when it cannot be read.
std::optional<QStringList> sheetNames(const QString &path, SheetError *error);

// Reads the named worksheet's cells into sink; false (the sink's error says why) when the file or
// the sheet cannot be read whole.
bool readSheet(const QString &path, const QString &sheet, sheetread::SheetSink &sink);

} // namespace tavrin::xlsx
