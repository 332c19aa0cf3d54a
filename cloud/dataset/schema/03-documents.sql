-- Goods documents: delivery notes and purchase bills (cqStockBill), customer orders (cqOrderBill).

CREATE TABLE cqStockBill (
  FInterID INTEGER PRIMARY KEY,
  FType INTEGER,
  FBillNo TEXT,
  FDate TEXT,
  FCSID INTEGER,
  FZhidan TEXT,
  FYewuyuan TEXT,
  FJingShou TEXT,
  FCSAddress TEXT,
  FCSPhone TEXT,
  FCSFax TEXT,
  FCSLinker TEXT,
  FOrderNo TEXT,
  FBillStatus TEXT,
  FSHFLAG TEXT,
  FSMSNUMBER TEXT,
  FTITLEZHEKOULV NUMERIC,
  FTITLEZHEHOUAMOUNT NUMERIC,
  FMemo TEXT,
  FAuditor TEXT,
  -- Counts the saves of a stored document: a save read before another computer's save is refused.
  FVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX cqStockBill_FType_FDate ON cqStockBill(FType, FDate);
CREATE INDEX cqStockBill_FCSID ON cqStockBill(FCSID);
-- A merchant's documents of one kind by date (the receivables and payables reports, per merchant).
CREATE INDEX cqStockBill_FCSID_FType_FDate ON cqStockBill(FCSID, FType, FDate);
-- One number per kind: two clients that drew the same number cannot both store it.
CREATE UNIQUE INDEX cqStockBill_FType_FBillNo ON cqStockBill(FType, FBillNo);

CREATE TABLE cqStockBillEntry (
  FInterID INTEGER NOT NULL,
  FEntryID INTEGER NOT NULL,
  FModelID INTEGER,
  FQTY NUMERIC,
  FPRICE NUMERIC,
  FAMOUNT NUMERIC,
  FZHEKOULV NUMERIC,
  FZHEKOUAMOUNT NUMERIC DEFAULT 0,
  FCBPRICE NUMERIC,
  FORDERQTY NUMERIC,
  FTDQTY1 NUMERIC,
  FTDQTY2 NUMERIC,
  FTDQTY3 NUMERIC,
  FTDQTY4 NUMERIC,
  FQUOTEINTERID INTEGER,
  FQUOTEENTRYID INTEGER,
  FQUOTEBILLNO TEXT,
  FUNIT TEXT,
  FDESCRIPTION TEXT,
  FLINKPROPERTY1 TEXT,
  FLINKPROPERTY2 TEXT,
  FLINKPROPERTY3 TEXT,
  FLINKPROPERTY4 TEXT,
  FLINKPROPERTY5 TEXT,
  FSTOCKQTY NUMERIC,
  PRIMARY KEY (FInterID, FEntryID)
);
CREATE INDEX cqStockBillEntry_FModelID ON cqStockBillEntry(FModelID);

CREATE TABLE cqOrderBill (
  FInterID INTEGER PRIMARY KEY,
  FBillNo TEXT,
  FDate TEXT,
  FCSID INTEGER,
  FZhidan TEXT,
  FYewuyuan TEXT,
  FCSAddress TEXT,
  FCSPhone TEXT,
  FCSFax TEXT,
  FCSLinker TEXT,
  FSMSNUMBER TEXT,
  FMemo TEXT,
  FAuditor TEXT,
  FBillStatus TEXT,
  FTITLEZHEKOULV NUMERIC,
  FTITLEZHEHOUAMOUNT NUMERIC,
  FCLOSED INTEGER,
  -- Counts the saves of a stored order: a save read before another computer's save is refused.
  FVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX cqOrderBill_FCSID ON cqOrderBill(FCSID);
-- One order per number: two clients that drew the same number cannot both store it.
CREATE UNIQUE INDEX cqOrderBill_FBillNo ON cqOrderBill(FBillNo);

CREATE TABLE cqOrderBillEntry (
  FInterID INTEGER NOT NULL,
  FEntryID INTEGER NOT NULL,
  FModelID INTEGER,
  FQTY NUMERIC,
  FOUTQTY NUMERIC,
  FNOOUTQTY NUMERIC,
  FPRICE NUMERIC,
  FAMOUNT NUMERIC,
  FCBPRICE NUMERIC,
  FZHEKOUAMOUNT NUMERIC DEFAULT 0,
  FZHEKOULV NUMERIC,
  FTDQTY1 NUMERIC,
  FTDQTY2 NUMERIC,
  FTDQTY3 NUMERIC,
  FTDQTY4 NUMERIC,
  FUNIT TEXT,
  FDESCRIPTION TEXT,
  FLINKPROPERTY1 TEXT,
  FLINKPROPERTY2 TEXT,
  FLINKPROPERTY3 TEXT,
  FLINKPROPERTY4 TEXT,
  FLINKPROPERTY5 TEXT,
  FSTOCKQTY NUMERIC,
  PRIMARY KEY (FInterID, FEntryID)
);
CREATE INDEX cqOrderBillEntry_FModelID ON cqOrderBillEntry(FModelID);

-- The highest internal id each document table has given up: a document deleted (from its list, by
-- data clearing or by the carry-over) leaves its id here, and new ids are drawn above both this and
-- the highest stored id (NewDocumentIdSQL of the client), so that an id is never given twice and a
-- window still showing a deleted document can never write over another. Only the triggers below
-- (and those of the finance tables) write it; clearing and carry-over leave it as it is.
CREATE TABLE cq_id_mark (
  FTable TEXT PRIMARY KEY COLLATE NOCASE,
  FLastID INTEGER NOT NULL DEFAULT 0
);
CREATE TRIGGER cqStockBill_id_mark AFTER DELETE ON cqStockBill
WHEN OLD.FInterID > IfNull((SELECT FLastID FROM cq_id_mark WHERE FTable='cqStockBill'),0)
BEGIN
  INSERT INTO cq_id_mark(FTable,FLastID) VALUES('cqStockBill',OLD.FInterID)
    ON CONFLICT(FTable) DO UPDATE SET FLastID=max(FLastID,excluded.FLastID);
END;
CREATE TRIGGER cqOrderBill_id_mark AFTER DELETE ON cqOrderBill
WHEN OLD.FInterID > IfNull((SELECT FLastID FROM cq_id_mark WHERE FTable='cqOrderBill'),0)
BEGIN
  INSERT INTO cq_id_mark(FTable,FLastID) VALUES('cqOrderBill',OLD.FInterID)
    ON CONFLICT(FTable) DO UPDATE SET FLastID=max(FLastID,excluded.FLastID);
END;
