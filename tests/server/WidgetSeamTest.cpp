// The widget seams: a message box asked for from a background thread opens on the main thread and
// its answer goes back; a modal dialog opened through the modal seam reaches the test's driver.
#include "support/Wait.h"

#include "platform/ui/ModalSeam.h"
#include "platform/ui/WidgetSeam.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>

using namespace tavrin;

TEST(WidgetSeam, BoxFromBackgroundThreadOpensOnMainThreadAndAnswers)
{
    ui::WidgetSeam seam;
    std::atomic<int> answer{-1};
    QThread *t = QThread::create([&] {
        answer = seam.message(ui::Message{"Tavrin", "继续吗？", ui::Icon::Question, ui::Yes | ui::No, ui::Yes});
    });
    // The box runs its own modal loop on the main thread; a timer inside that loop answers it.
    QString title, text;
    bool onMain = false, defaultYes = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        onMain = box->thread() == QApplication::instance()->thread();
        title = box->windowTitle();
        text = box->text();
        defaultYes = box->defaultButton() == box->button(QMessageBox::Yes);
        box->button(QMessageBox::No)->click();
    });
    poll.start(5);
    t->start();
    ASSERT_TRUE(TAVRIN_WAIT(answer.load() != -1));
    poll.stop();
    EXPECT_TRUE(onMain);
    EXPECT_EQ(title, "Tavrin");
    EXPECT_EQ(text, "继续吗？");
    EXPECT_TRUE(defaultYes);
    EXPECT_EQ(answer.load(), int(ui::No));
    t->wait();
    delete t;
}

// An open dialog with a proposed name starts in its folder with that name in the name box (the
// upload of a print template proposes the template's name).
TEST(WidgetSeam, OpenDialogProposesTheSuggestedName)
{
    QTemporaryDir dir;
    ui::WidgetSeam seam;
    QString folder, name;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        folder = dialog->directory().absolutePath();
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name = edit->text();
        dialog->reject();
    });
    poll.start(5);
    const QString chosen = seam.file(ui::FileRequest{ui::FileMode::Open, QStringLiteral("上传打印模板"), dir.path(),
                                                     QStringLiteral("打印模板文件 (*.grf *.GRF)"), QStringLiteral("发货单.grf")});
    poll.stop();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(name, "发货单.grf");
}

TEST(ModalSeam, DriverReceivesTheShownDialogAndGivesTheResult)
{
    QDialog dlg;
    bool sawVisible = false;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            sawVisible = d->isVisible();
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(ui::execModal(&dlg), int(QDialog::Accepted));
    }
    EXPECT_TRUE(sawVisible);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
}

// Qt's own Chinese translations: the standard buttons of a question read 是 and 否 (with their
// access keys, "是(&Y)"), those of an OK / Cancel question 确定 and 取消.
TEST(WidgetSeam, StandardButtonsReadInChinese)
{
    ASSERT_TRUE(ui::installQtTranslations()) << "qt6-translations-l10n is not installed";
    ui::WidgetSeam seam;
    QStringList seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QStringList texts;
        for (QAbstractButton *b : box->buttons())
            texts << b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
        texts.sort();
        seen << texts.join(QLatin1Char(','));
        box->buttons().first()->click();
    });
    poll.start(5);
    seam.message(ui::Message{"Tavrin", "继续吗？", ui::Icon::Question, ui::Yes | ui::No, ui::Yes});
    seam.message(ui::Message{"Tavrin", "继续吗？", ui::Icon::Question, ui::Ok | ui::Cancel, ui::Ok});
    poll.stop();
    QStringList yesNo{QStringLiteral("是"), QStringLiteral("否")};
    QStringList okCancel{QStringLiteral("确定"), QStringLiteral("取消")};
    yesNo.sort();
    okCancel.sort();
    EXPECT_EQ(seen, (QStringList{yesNo.join(','), okCancel.join(',')}));
}
