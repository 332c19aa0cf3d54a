-- Finance: receipts, payments, income and expense journal, settlement accounts, items.

CREATE TABLE cqsaleshoukuan (
  FInterID INTEGER PRIMARY KEY,
  FDate TEXT,
  FBillNo TEXT,
  FBillStatus TEXT,
  FOutStockNo TEXT,
  FCSID INTEGER,
  FAmount NUMERIC,
  FZhidan TEXT,
  FJingShou TEXT,
  FYewuyuan TEXT,
  FAuditor TEXT,
  FAccount TEXT,
  FPayStyle TEXT,
  FMemo TEXT,
  -- Counts the saves of a stored document: a save read before another computer's save is refused.
  FVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX cqsaleshoukuan_FCSID ON cqsaleshoukuan(FCSID);
-- Two documents drawing the same number at once: the second save fails cleanly.
CREATE UNIQUE INDEX cqsaleshoukuan_FBillNo ON cqsaleshoukuan(FBillNo);

CREATE TABLE cqcgfukuan (
  FInterID INTEGER PRIMARY KEY,
  FDate TEXT,
  FBillNo TEXT,
  FBillStatus TEXT,
  FInStockNo TEXT,
  FCSID INTEGER,
  FAmount NUMERIC,
  FZhidan TEXT,
  FJingShou TEXT,
  FYewuyuan TEXT,
  FAuditor TEXT,
  FAccount TEXT,
  FPayStyle TEXT,
  FMemo TEXT,
  -- Counts the saves of a stored document: a save read before another computer's save is refused.
  FVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX cqcgfukuan_FCSID ON cqcgfukuan(FCSID);
CREATE UNIQUE INDEX cqcgfukuan_FBillNo ON cqcgfukuan(FBillNo);

CREATE TABLE piperfinance (
  FItemID INTEGER PRIMARY KEY,
  FBillNo TEXT,
  FBillStatus TEXT,
  FType INTEGER,
  FStyle TEXT,
  FAccount TEXT,
  FDate TEXT,
  FAmount NUMERIC,
  FZhidan TEXT,
  FJingShou TEXT,
  FAuditor TEXT,
  FCSID INTEGER,
  FSHOUKUANID INTEGER,
  FFUKUANID INTEGER,
  FTMPSHOURUAMOUNT NUMERIC,
  FTMPZHICHUAMOUNT NUMERIC,
  FMemo TEXT,
  -- Counts the saves of a stored income or expense document (see cqsaleshoukuan).
  FVersion INTEGER NOT NULL DEFAULT 0
);
-- Income and expense documents (and the mirror rows, numbered with them) are numbered per type.
CREATE UNIQUE INDEX piperfinance_FType_FBillNo ON piperfinance(FType, FBillNo);

CREATE TABLE cqcwaccount (
  FItemID INTEGER PRIMARY KEY,
  FName TEXT UNIQUE,
  FBank TEXT,
  FAccount TEXT UNIQUE,
  FBalance NUMERIC,
  FINIBalance NUMERIC,
  FVALID INTEGER
);

CREATE TABLE cqcwszitem (
  FItemID INTEGER PRIMARY KEY,
  FNAME TEXT UNIQUE,
  FTYPE TEXT,
  FVALID INTEGER
);

-- The ids the money documents gave up (cq_id_mark, see the goods documents).
CREATE TRIGGER cqsaleshoukuan_id_mark AFTER DELETE ON cqsaleshoukuan
WHEN OLD.FInterID > IfNull((SELECT FLastID FROM cq_id_mark WHERE FTable='cqsaleshoukuan'),0)
BEGIN
  INSERT INTO cq_id_mark(FTable,FLastID) VALUES('cqsaleshoukuan',OLD.FInterID)
    ON CONFLICT(FTable) DO UPDATE SET FLastID=max(FLastID,excluded.FLastID);
END;
CREATE TRIGGER cqcgfukuan_id_mark AFTER DELETE ON cqcgfukuan
WHEN OLD.FInterID > IfNull((SELECT FLastID FROM cq_id_mark WHERE FTable='cqcgfukuan'),0)
BEGIN
  INSERT INTO cq_id_mark(FTable,FLastID) VALUES('cqcgfukuan',OLD.FInterID)
    ON CONFLICT(FTable) DO UPDATE SET FLastID=max(FLastID,excluded.FLastID);
END;
CREATE TRIGGER piperfinance_id_mark AFTER DELETE ON piperfinance
WHEN OLD.FItemID > IfNull((SELECT FLastID FROM cq_id_mark WHERE FTable='piperfinance'),0)
BEGIN
  INSERT INTO cq_id_mark(FTable,FLastID) VALUES('piperfinance',OLD.FItemID)
    ON CONFLICT(FTable) DO UPDATE SET FLastID=max(FLastID,excluded.FLastID);
END;
