#pragma once
// One host of its own for the tests of what one shop may take from another, shared by their tests
// (started at the first, stopped with the program), with two shops each logged in from its own
// address: shop A (the demo shop JQLKHL, 老板 / 807293) works from 127.0.0.1 or is the attacker's,
// shop B ("shopB", 老板 / 222222) works from 127.0.0.2 and must be served within 5 s whatever A
// does. Its limits are small, so that attacks reach them quickly: temp-mb 2, cache-mb 8,
// disk-reserve-mb 100, peer-free-tries 10, and 8 MB of memory for requests. A test leaves what
// others rely on as it found it, and attacks from an address of its own.
#include "CloudFixture.h"
#include "support/RawHttp.h"

#include <functional>

namespace cloudtest {

class ShopPair : public ::testing::Test {
protected:
    void SetUp() override;
    static tavrin::cloud::CloudLimits limits();

    QString login(const char *source, const QString &dataSet, const QString &password) const;
    // A data call of shop A (from source) or B (from 127.0.0.2): the data set and session go with it.
    Reply dataA(const char *source, const QString &method, QJsonArray params) const;
    Reply dataB(const QString &method, QJsonArray params) const;
    // Shop B reads, sorts, writes and logs in again from its address, each within 5 s.
    void expectShopBServed() const;

    tavrin::cloud::CloudHost *host = nullptr;
    QString sessionA, sessionB;
};

} // namespace cloudtest
