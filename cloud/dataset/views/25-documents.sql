-- Customer orders: one row per order line with its head, merchant and product.
CREATE VIEW V_ORDERBILL AS
SELECT
  h.FInterID AS FInterID,
  h.FBillNo AS FBillNo,
  h.FDate AS FDate,
  h.FCSID AS FCSID,
  h.FBillStatus AS FBillStatus,
  h.FZhidan AS FZHIDAN,
  h.FAuditor AS FAuditor,
  h.FVersion AS FVersion,
  h.FYewuyuan AS FYewuyuan,
  h.FYewuyuan AS fCSyewuyuan,
  NULL AS fjingshou,
  h.FCSAddress AS fcsaddress,
  h.FCSPhone AS fcsphone,
  h.FCSFax AS fcsfax,
  h.FCSLinker AS fcslinker,
  h.FSMSNUMBER AS FSMSNUMBER,
  h.FMemo AS fmemo,
  h.FTITLEZHEKOULV AS FTITLEZHEKOULV,
  h.FTITLEZHEHOUAMOUNT AS FTITLEZHEHOUAMOUNT,
  h.FCLOSED AS FCLOSED,
  c.FCSName AS FCSName,
  c.FCSBianma AS FCSBianma,
  d.FDJNAME AS FDJNAME,
  e.FEntryID AS FEntryID,
  e.FModelID AS FModelID,
  e.FQTY AS FQty,
  e.FOUTQTY AS FOutQty,
  e.FNOOUTQTY AS FNoOutQty,
  e.FPRICE AS fprice,
  e.FAMOUNT AS FAMOUNT,
  IfNull(e.FZHEKOUAMOUNT, 0) AS FZHEKOUAMOUNT,
  e.FZHEKOULV AS FZhekoulv,
  e.FCBPRICE AS FCBPrice,
  e.FTDQTY1 AS FTDQty1,
  e.FTDQTY2 AS FTDQty2,
  e.FTDQTY3 AS FTDQty3,
  e.FTDQTY4 AS FTDQty4,
  IfNull(e.FSTOCKQTY, p.FStockQty) AS FStockQty,
  IfNull(e.FUNIT, p.FCPUnit) AS funit,
  e.FDESCRIPTION AS fdescription,
  IfNull(e.FLINKPROPERTY1, p.FLinkProperty1) AS FLINKPROPERTY1,
  IfNull(e.FLINKPROPERTY2, p.FLinkProperty2) AS FLINKPROPERTY2,
  IfNull(e.FLINKPROPERTY3, p.FLinkProperty3) AS FLINKPROPERTY3,
  IfNull(e.FLINKPROPERTY4, p.FLinkProperty4) AS FLINKPROPERTY4,
  IfNull(e.FLINKPROPERTY5, p.FLinkProperty5) AS FLINKPROPERTY5,
  p.FCPNumber AS FCPNumber,
  p.FCPBianma AS fcpbianma,
  p.FCPTiaoma AS fcptiaoma,
  p.FCPName AS FCPName,
  p.FCPXHGG AS FCPXHGG,
  p.FCPNAME_QUANPIN AS FCPNAME_QUANPIN
FROM cqOrderBillEntry e
JOIN cqOrderBill h ON h.FInterID = e.FInterID
LEFT JOIN cqproduct p ON p.FModelID = e.FModelID
LEFT JOIN picuslink c ON c.FItemID = h.FCSID
LEFT JOIN piCSDENGJI d ON d.FItemID = c.FCSDENGJIID;

-- Print views of the goods documents and orders: the rows a printed document shows.
CREATE VIEW PNT_STOCKBILL AS SELECT * FROM V_STOCKBILL;
CREATE VIEW PNT_ORDERBILL AS SELECT * FROM V_ORDERBILL;

-- Receipts and payments with the merchant's name.
CREATE VIEW V_SHOUKUAN AS
SELECT
  k.FInterID AS FInterID, k.FDate AS FDate, k.FBillNo AS FBillNo, k.FBillStatus AS FBillStatus,
  k.FOutStockNo AS FOutStockNo, k.FCSID AS FCSID, k.FAmount AS FAmount, k.FZhidan AS FZhidan,
  k.FJingShou AS fjingshou, k.FYewuyuan AS fyewuyuan, k.FAuditor AS FAuditor, k.FAccount AS FAccount,
  k.FPayStyle AS FPayStyle, k.FMemo AS fmemo, k.FVersion AS FVersion, c.FCSName AS FCSName
FROM cqsaleshoukuan k
LEFT JOIN picuslink c ON c.FItemID = k.FCSID;

CREATE VIEW V_FUKUAN AS
SELECT
  k.FInterID AS FInterID, k.FDate AS FDate, k.FBillNo AS FBillNo, k.FBillStatus AS FBillStatus,
  k.FInStockNo AS FInStockNo, k.FCSID AS FCSID, k.FAmount AS FAmount, k.FZhidan AS FZhidan,
  k.FJingShou AS fjingshou, k.FYewuyuan AS fyewuyuan, k.FAuditor AS FAuditor, k.FAccount AS FAccount,
  k.FPayStyle AS FPayStyle, k.FMemo AS fmemo, k.FVersion AS FVersion, c.FCSName AS FCSName
FROM cqcgfukuan k
LEFT JOIN picuslink c ON c.FItemID = k.FCSID;

-- Income and expense journal with the merchant's name (0 on plain documents).
CREATE VIEW V_PERFINANCE AS
SELECT
  f.FItemID AS FITEMID, f.FType AS FTYPE, f.FDate AS fdate, f.FBillStatus AS FBILLSTATUS,
  f.FBillNo AS fbillno, f.FStyle AS FStyle, f.FAccount AS FAccount, f.FZhidan AS FZhidan,
  f.FJingShou AS fjingshou, f.FAuditor AS FAuditor, f.FMemo AS fmemo, f.FCSID AS FCSID,
  f.FAmount AS FAMOUNT, f.FSHOUKUANID AS FSHOUKUANID, f.FFUKUANID AS FFUKUANID,
  f.FTMPSHOURUAMOUNT AS FTMPSHOURUAMOUNT, f.FTMPZHICHUAMOUNT AS FTMPZHICHUAMOUNT,
  f.FVersion AS FVersion, c.FCSName AS FCSName
FROM piperfinance f
LEFT JOIN picuslink c ON c.FItemID = f.FCSID;
