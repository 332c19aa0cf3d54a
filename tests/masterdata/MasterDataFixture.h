#pragma once
// The master-data windows and statements against the test cloud: each test gets a fresh copy of the
// data set, logged in as its super user (an administrator), with its own program folder.
#include "support/CloudFixture.h"
#include "support/FixtureCalls.h"
#include "support/DocumentFixture.h"
#include "support/Wait.h"

#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <functional>

namespace tavrin::test {

class MasterDataTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        qputenv("TAVRIN_HOME", exePath().toUtf8());
        gMsgCaption = QStringLiteral("测试");
        gPrintParamNames = QStringList{"打印公司名称", "打印公司地址", "打印公司联系方式"};
        gPrintParamValues = QStringList{"测试商店", "测试地址", "123"};
    }

    static int count(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        int n = -1;
        EXPECT_TRUE(DATASRV_GetRecordCount(sql, n)) << sql.toStdString();
        return n;
    }
    // The values of one field over the report's records, in record order.
    static QStringList column(TGridppReport *r, const QString &field)
    {
        QStringList out;
        const int f = r->FieldIndex(field);
        for (int i = 0; f >= 0 && i < r->RecordCount(); ++i)
            out << DataSet::valueToText(r->RecordValue(i, f)).trimmed();
        return out;
    }
    // Ticks the records of a running list.
    static void tick(TGridppReport *r, TGRDisplayViewer *v, const QList<int> &records)
    {
        for (int rec : records) {
            r->SetRecNo(rec);
            emit v->ContentCellClick("CheckBox");
        }
    }
    // A JPEG of exactly this many bytes (a small picture padded after its end marker).
    QString jpegOfSize(qint64 bytes)
    {
        const QString path = exePath() + QString("photo-%1.jpg").arg(bytes);
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        EXPECT_TRUE(img.save(path, "JPG"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(bytes - f.size(), '\0'));
        f.close();
        EXPECT_EQ(QFile(path).size(), bytes);
        return path;
    }
    // Makes the logged-in user an ordinary user who holds only these codes.
    static void ordinaryUserWith(const QList<int> &codes)
    {
        gIfAdmin = QStringLiteral("0");
        QStringList rows;
        for (int c : codes)
            rows << QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(%1,%2)").arg(gUserID).arg(c);
        if (!rows.isEmpty())
            exec(rows.join("\r\n"));
    }
};

// Drives the next modal dialogs: each is shown and handed to the driver, whose result is the
// dialog's.
class ModalScript {
public:
    explicit ModalScript(std::function<int(QDialog *)> driver)
        : m_scoped([driver](QDialog *d) {
              d->show();
              processEvents();
              return driver(d);
          })
    {
    }

private:
    ui::ScopedModalDriver m_scoped;
};

} // namespace tavrin::test
