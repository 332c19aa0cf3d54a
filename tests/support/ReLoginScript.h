#pragma once
// Answers the login in place (TfrmReLogin) as a user would: each time it opens, the next of the
// passwords typed is entered and 登录 pressed; an empty one presses 取消. Counts how often it opened.
#include "shell/SessionRenewalPrompt.h"

#include <QDialog>
#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

struct ReLoginScript {
    QStringList typed;
    std::shared_ptr<int> asked = std::make_shared<int>(0);

    int operator()(QDialog *d) const
    {
        auto *login = qobject_cast<TfrmReLogin *>(d);
        EXPECT_NE(login, nullptr) << d->metaObject()->className();
        if (!login || *asked >= typed.size())
            return int(QDialog::Rejected);
        const QString password = typed[(*asked)++];
        if (password.isEmpty())
            return int(QDialog::Rejected);
        login->edpassword->setText(password);
        login->btnLOGINClick();
        return login->result();
    }
};

} // namespace tavrin::test
