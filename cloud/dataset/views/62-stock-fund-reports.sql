-- Views of the product receipts and issues report and of the fund flow report over their work
-- tables. Like the work tables' rows, these views are per session (the server shadows each).

-- Product receipts and issues: one row per product with its code, name, model text, unit and
-- current stock beside the quantities of the run.
CREATE VIEW V_RPT_SHOUFACUN_TOTAL AS
SELECT t.FMODELID AS FModelID, p.FCPNumber AS FCPNumber, p.FCPName AS FCPNAME, p.FCPXHGG AS FCPXHGG,
  p.FCPUnit AS FCPUNIT, IfNull(p.FStockQty, 0) AS FSTOCKQTY,
  IfNull(t.FQTY_QICHU, 0) AS FQTY_QICHU, IfNull(t.FQTY_FAHUO, 0) AS FQTY_FAHUO,
  IfNull(t.FQTY_JINHUO, 0) AS FQTY_JINHUO, IfNull(t.FQTY_BALANCE, 0) AS FQTY_BALANCE
FROM R_SHOUFACUN_TOTAL t
LEFT JOIN cqproduct p ON p.FModelID = t.FMODELID;

-- The lines of one product: the opening row and one row per document line, with the merchant's
-- name; the template runs the quantity over FGUNDONGTMPQTY in the order shown.
CREATE VIEW V_RPT_SHOUFACUN_DETAIL AS
SELECT d.FBILLID AS FBILLID, d.FTYPE AS FTYPE, d.FDATE AS FDATE, d.FBILLNO AS FBILLNO,
  d.FBILLNAME AS FBILLNAME, d.FCSID AS FCSID, c.FCSName AS FCSNAME, d.FMEMO AS FMEMO,
  d.FModelID AS FModelID, d.FQTY_FAHUO AS FQTY_FAHUO, d.FQTY_JINHUO AS FQTY_JINHUO,
  d.FGUNDONGTMPQTY AS FGUNDONGTMPQTY, d.FQTY_BALANCE AS FQTY_BALANCE, d.FINDEX AS FINDEX,
  d.FENTRYID AS FENTRYID
FROM R_SHOUFACUN_DETAIL d
LEFT JOIN picuslink c ON c.FItemID = d.FCSID;

-- Fund flow: the opening row and the income and expense documents, with the merchant's name and
-- the kind as text; the template runs the balance over FGUNDONGTMPAMOUNT in the order shown.
CREATE VIEW V_RPT_ZIJINLIU AS
SELECT d.FTYPE AS FTYPE,
  CASE d.FTYPE WHEN 1 THEN '收入' WHEN 2 THEN '支出' ELSE '' END AS FTYPENAME,
  d.FCSID AS FCSID, c.FCSName AS FCSNAME, d.FDATE AS FDATE, d.FBILLID AS FBILLID,
  d.FBILLNO AS FBILLNO, d.FACCOUNT AS FACCOUNT, d.FSTYLE AS FSTYLE, d.FMEMO AS FMEMO,
  d.FAMOUNT_IN AS FAMOUNT_IN, d.FAMOUNT_OUT AS FAMOUNT_OUT, d.FGUNDONGTMPAMOUNT AS FGUNDONGTMPAMOUNT,
  d.FAMOUNT_BALANCE AS FAMOUNT_BALANCE, d.FINDEX AS FINDEX
FROM R_ZIJINLIU d
LEFT JOIN picuslink c ON c.FItemID = d.FCSID;
