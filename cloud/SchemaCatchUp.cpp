/*
 * Brings a data set's schema (main) up to a reference database attached as "ref". Objects are
 * matched by type and lower-cased name. When a shipped object is missing or differs, or a listed
 * table lacks reference rows, one transaction runs. It creates missing tables, adds missing
 * columns to changed tables, remakes changed views and triggers, creates missing indexes, and
 * finally copies reference rows that are missing by primary key. Steps that may fail on existing
 * data run in a savepoint, and their failure goes into result.skipped instead of ending the work.
 * Any other exception rolls back the whole transaction.
 */
#include "SchemaCatchUp.h"

#include <QHash>
#include <QList>

namespace tavrin::cloud {

namespace {

// The tables whose shipped rows a data set must hold: the display and print templates, which
// new windows and prints look up by id, and the modules and rights, so that the users window can
// grant a right shipped since (a listed right grants nothing until it is granted).
const char *const kShippedRowTables[] = {"cq_show_template", "cq_doc_template", "cq_Module", "cq_ModulePermission"};

struct Object {
    QString type;
    QString name;
    QString table;
    QString sql;
};

// Identifier quoting with embedded quotes doubled: a"b becomes "a""b".
QString quoted(const QString &name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

// The escaped LIKE treats the underscore literally, so only names beginning "sqlite_" are left
// out. Entries with null sql (automatic indexes) are skipped. schema is put into the text as is;
// it is only ever "ref" or "main".
QList<Object> objects(Db &db, const QString &schema)
{
    QList<Object> out;
    for (const QVariantList &r : db.rows(QStringLiteral("select type,name,tbl_name,sql from %1.sqlite_master "
                                                        "where sql is not null and name not like 'sqlite\\_%' escape '\\' "
                                                        "order by rowid")
                                             .arg(schema)))
        out << Object{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()};
    return out;
}

struct Column {
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;   // the default's text as written in the schema; null when none
    bool primaryKey = false;
};

// table_info rows are cid, name, type, notnull, dflt_value, pk. pk is non-zero for every column of
// a composite key.
QList<Column> columns(Db &db, const QString &schema, const QString &table)
{
    QList<Column> out;
    for (const QVariantList &r : db.rows(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, quoted(table))))
        out << Column{r.value(1).toString(), r.value(2).toString(), r.value(3).toLongLong() != 0, r.value(4),
                      r.value(5).toLongLong() != 0};
    return out;
}

// Case-insensitive, as SQLite treats identifiers.
bool hasColumn(const QList<Column> &cols, const QString &name)
{
    for (const Column &c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Runs one statement inside a savepoint, so that its failure leaves the rest of the work intact.
bool tryExec(Db &db, const QString &sql, QString *why)
{
    // A savepoint nested in the caller's transaction. Corruption is rethrown so the whole
    // transaction rolls back. ROLLBACK TO leaves the savepoint open, so RELEASE must follow.
    db.exec(QStringLiteral("SAVEPOINT catch_up_step"));
    try {
        db.exec(sql);
    } catch (const SqlError &e) {
        if (e.corrupt())
            throw;
        *why = e.message();
        db.exec(QStringLiteral("ROLLBACK TO catch_up_step"));
        db.exec(QStringLiteral("RELEASE catch_up_step"));
        return false;
    }
    db.exec(QStringLiteral("RELEASE catch_up_step"));
    return true;
}

class Attached {
public:
    // The file name is bound as a parameter. The destructor runs after commit or rollback, since
    // it is declared first, and it swallows SqlError so that an exception already unwinding is not
    // replaced.
    Attached(Db &db, const QString &file) : m_db(db) { db.exec(QStringLiteral("ATTACH DATABASE ? AS ref"), {file}); }
    ~Attached()
    {
        try {
            m_db.exec(QStringLiteral("DETACH DATABASE ref"));
        } catch (const SqlError &) {
        }
    }

private:
    Db &m_db;
};

} // namespace

CatchUpResult CatchUpSchema(Db &target, const QString &referenceFile)
{
    CatchUpResult result;
    Attached attached(target, referenceFile);

    // The key is type plus lower-cased name, so a view and a table of the same name are kept
    // apart.
    const QList<Object> shipped = objects(target, QStringLiteral("ref"));
    QHash<QString, Object> present;
    for (const Object &o : objects(target, QStringLiteral("main")))
        present.insert(o.type + QLatin1Char(':') + o.name.toLower(), o);
    auto find = [&](const Object &o) -> const Object * {
        const auto it = present.constFind(o.type + QLatin1Char(':') + o.name.toLower());
        return it == present.constEnd() ? nullptr : &*it;
    };

    // Shipped rows that are missing, by primary key.
    struct RowTopUp {
        QString table;
        QStringList columns;
        QString key;
    };
    QList<RowTopUp> topUps;
    // Only columns present on both sides are copied. The key is the first primary-key column in
    // the reference's order, so only that column is compared for a composite key. A table missing
    // from main, or one without a declared key, is skipped. Example: ref holds ids 1 to 10 and
    // main holds 1 to 8, so 2 rows are missing and the table is planned.
    auto planTopUps = [&] {
        topUps.clear();
        for (const char *t : kShippedRowTables) {
            const QString table = QString::fromLatin1(t);
            const QList<Column> mine = columns(target, QStringLiteral("main"), table);
            const QList<Column> theirs = columns(target, QStringLiteral("ref"), table);
            QStringList common;
            QString key;
            for (const Column &c : theirs) {
                if (!hasColumn(mine, c.name))
                    continue;
                common << quoted(c.name);
                if (c.primaryKey && key.isEmpty())
                    key = c.name;
            }
            if (key.isEmpty() || common.isEmpty())
                continue;
            const QVariantList missing = target.row(
                QStringLiteral("select count(*) from ref.%1 r where not exists (select 1 from main.%1 m where m.%2=r.%2)")
                    .arg(quoted(table), quoted(key)));
            if (missing.value(0).toLongLong() > 0)
                topUps << RowTopUp{table, common, key};
        }
    };

    // Text is compared exactly, so a whitespace change counts as a difference. Objects found only
    // in main are ignored and never dropped.
    bool structureDiffers = false;
    for (const Object &o : shipped) {
        const Object *mine = find(o);
        if (!mine || mine->sql != o.sql) {
            structureDiffers = true;
            break;
        }
    }
    planTopUps();
    // With nothing to do, no transaction is opened.
    if (!structureDiffers && topUps.isEmpty())
        return result;

    target.begin();
    try {
        for (const Object &o : shipped) {
            if (o.type != QLatin1String("table"))
                continue;
            const Object *mine = find(o);
            if (!mine) {
                // A new table runs without a savepoint: a failure here throws and rolls everything
                // back.
                target.exec(o.sql);
                result.done << QStringLiteral("table %1").arg(o.name);
                continue;
            }
            if (mine->sql == o.sql)
                continue;
            const QList<Column> have = columns(target, QStringLiteral("main"), o.name);
            for (const Column &c : columns(target, QStringLiteral("ref"), o.name)) {
                if (hasColumn(have, c.name))
                    continue;
                // For a column "qty INTEGER NOT NULL DEFAULT 0" this gives ALTER TABLE main."t"
                // ADD COLUMN "qty" INTEGER DEFAULT 0 NOT NULL. SQLite refuses NOT NULL without a
                // default when adding a column, so NOT NULL is kept only with one. trimmed() drops
                // the trailing space an empty type leaves. Columns only in main, and changed
                // column types, are left as they are.
                QString sql = QStringLiteral("ALTER TABLE main.%1 ADD COLUMN %2 %3").arg(quoted(o.name), quoted(c.name), c.type);
                if (!c.defaultValue.isNull())
                    sql += QStringLiteral(" DEFAULT ") + c.defaultValue.toString();
                if (c.notNull && !c.defaultValue.isNull())
                    sql += QStringLiteral(" NOT NULL");
                QString why;
                if (c.primaryKey)
                    result.skipped << QStringLiteral("column %1.%2: a key column cannot be added").arg(o.name, c.name);
                else if (tryExec(target, sql.trimmed(), &why))
                    result.done << QStringLiteral("column %1.%2").arg(o.name, c.name);
                else
                    result.skipped << QStringLiteral("column %1.%2: %3").arg(o.name, c.name, why);
            }
        }
        // Views and triggers hold no data: a changed one is made anew from the shipped text.
        for (const Object &o : shipped) {
            if (o.type != QLatin1String("view") && o.type != QLatin1String("trigger"))
                continue;
            const Object *mine = find(o);
            if (mine && mine->sql == o.sql)
                continue;
            QString why;
            // The drop and the create each run in their own savepoint.
            const QString drop = QStringLiteral("DROP %1 IF EXISTS main.%2").arg(o.type.toUpper(), quoted(o.name));
            if (tryExec(target, drop, &why) && tryExec(target, o.sql, &why))
                result.done << QStringLiteral("%1 %2").arg(o.type, o.name);
            else
                result.skipped << QStringLiteral("%1 %2: %3").arg(o.type, o.name, why);
        }
        // Missing indexes; one the existing rows break (a unique index over duplicates) is left out.
        for (const Object &o : shipped) {
            // Only indexes missing by name are made; an index whose text changed is not remade.
            if (o.type != QLatin1String("index") || find(o))
                continue;
            QString why;
            if (tryExec(target, o.sql, &why))
                result.done << QStringLiteral("index %1").arg(o.name);
            else
                result.skipped << QStringLiteral("index %1: %2").arg(o.name, why);
        }
        // Tables and columns added above can now make new top-ups possible.
        planTopUps();   // the tables may be new
        for (const RowTopUp &t : topUps) {
            const QString cols = t.columns.join(QLatin1Char(','));
            // Rows that clash with any unique constraint in main are skipped. The value exec
            // returns is reported as the row count.
            const int n = target.exec(QStringLiteral("INSERT OR IGNORE INTO main.%1(%2) SELECT %2 FROM ref.%1")
                                          .arg(quoted(t.table), cols));
            result.done << QStringLiteral("%1 rows of %2").arg(n).arg(t.table);
        }
        target.commit();
    } catch (...) {
        // The attachment is detached after this rollback, as the exception leaves the function.
        target.rollback();
        throw;
    }
    return result;
}

} // namespace tavrin::cloud
