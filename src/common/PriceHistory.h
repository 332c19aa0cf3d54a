#pragma once
// Price history of sales (cqPRICE: one row per customer and product) and the proposed unit price of
// a product on a delivery note or customer order.
#include <QString>

namespace tavrin {

// One statement for the caller's batch. Mode 1 updates the pair's row, mode 2 inserts it when it
// is missing (the delivery note adds both for every line). Empty CSID or ModelID count as "0", an
// empty price as "0" ("," removed), an empty date as "1899-01-01". Other modes give an empty text.
// False (and no text) when an id or the price is not a number.
bool BuildPriceHistorySQL(const QString &CSID, const QString &ModelID, const QString &Price, const QString &Date,
                          int Mode, QString &sql, QString *error = nullptr);

// The proposed unit price by gSysParas.FHPriceSource() ("零售价", "批发价", "最近该产品售价",
// "最近该客户售价"): a price that is no number or is 0 or less is replaced by the product's retail
// price, whatever that is. An empty price when the source names no query. False (and an empty
// price) when an id is not a number or a read fails.
bool GetSalePrice(const QString &ModelID, const QString &CSID, QString &Price, QString *error = nullptr);

// The query of a price source; empty when the source names none. Ids already checked (an id may be
// an SQL expression in brackets, such as a product found by its barcode).
QString SalePriceSQL(const QString &source, const QString &modelId, const QString &csId);
QString RetailPriceSQL(const QString &modelId);
// The proposed price from the source's answer and the retail price: the answer when it is a number
// above 0 (without separators), else the retail price as it is.
QString ChooseSalePrice(const QString &sourceValue, const QString &retailValue);

} // namespace tavrin
