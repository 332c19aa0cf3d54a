#pragma once
// The print templates cached on this computer (printtemplate/<id>.grf) and, beside them, a small
// index (printtemplate/index.json) of the template each file was fetched for: its name and print
// kind. A deleted template's id is given to the next new template, so a cached file is used only
// for the row it was fetched for; a row that differs from the record, or a file without a record,
// is fetched again before it prints.
//
//   const printcache::Entry row{name, kind};
//   if (!printcache::ensure(id, row)) { ... "打印模板不存在，请重新下载此打印模板！" ... }
//   // printTemplatePath(id) now holds this row's layout
//
// Every fetch goes through fetch(), which writes the record. A new version uploaded under the same
// name and kind stays cached until it is fetched again (the download menu or design).
#include <QString>
#include <optional>

namespace tavrin::printcache {

struct Entry {
    QString name;     // FName, trimmed
    int kind = 0;     // FGongneng
    bool operator==(const Entry &o) const { return name == o.name && kind == o.kind; }
};

// The statement that fetches a print template's name and file by its id.
QString TemplateSql(const QString &fileId);

// The recorded template of a cached file; no value when the index has no record for it.
std::optional<Entry> recorded(const QString &fileId);
// Writes the record of a file (the index is rewritten whole).
bool record(const QString &fileId, const Entry &entry);
// Removes the cached file and its record (after the template was deleted).
void forget(const QString &fileId);

// Downloads the template's file (force: also over a usable cached file) and records the entry
// when a file was written. True when it was.
bool fetch(const QString &fileId, const Entry &entry, bool force);
// True when the print step must fetch the file (ensure calls the server): no usable file, or one
// recorded for another or no template.
bool needsFetch(const QString &fileId, const Entry &entry);
// The print step: keeps a usable cached file recorded for this entry, else fetches it (forced
// when a file is there for another or an unknown template). True when a file for this entry is
// there afterwards; a stale file that could not be replaced counts as none.
bool ensure(const QString &fileId, const Entry &entry);

} // namespace tavrin::printcache
