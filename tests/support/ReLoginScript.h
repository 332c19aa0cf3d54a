#pragma once
// Answers the login in place (TfrmReLogin) as a user would: each time it opens, the next of the
// passwords typed is entered and 登录 pressed (its answer waited for: the login runs off the window
// thread); an empty one presses 取消. Counts how often it opened.
#include "shell/SessionRenewalPrompt.h"
#include "support/Wait.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

// The login in place a modal driver was handed (a failure when it is another window).
inline TfrmReLogin *ReLoginOf(QDialog *d)
{
    auto *login = qobject_cast<TfrmReLogin *>(d);
    EXPECT_NE(login, nullptr) << d->metaObject()->className();
    return login;
}

// Waits until the login of 登录 has been answered (it runs off the window thread); the dialog's result.
inline int WaitForReLoginAnswer(TfrmReLogin *login)
{
    EXPECT_TRUE(waitFor([&] { return !login->loggingIn(); }, 60000)) << "the login in place got no answer";
    return login->result();
}

// Presses 登录 and waits for its answer.
inline int PressReLogin(TfrmReLogin *login)
{
    login->btnLOGIN->click();
    return WaitForReLoginAnswer(login);
}

struct ReLoginScript {
    QStringList typed;
    std::shared_ptr<int> asked = std::make_shared<int>(0);

    int operator()(QDialog *d) const
    {
        TfrmReLogin *login = ReLoginOf(d);
        if (!login || *asked >= typed.size())
            return int(QDialog::Rejected);
        const QString password = typed[(*asked)++];
        if (password.isEmpty())
            return int(QDialog::Rejected);
        login->edpassword->setText(password);
        login->btnLOGINClick();
        return WaitForReLoginAnswer(login);
    }
};

} // namespace tavrin::test
