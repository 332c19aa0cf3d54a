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
  FMemo TEXT
);
CREATE INDEX cqsaleshoukuan_FCSID ON cqsaleshoukuan(FCSID);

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
  FMemo TEXT
);
CREATE INDEX cqcgfukuan_FCSID ON cqcgfukuan(FCSID);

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
  FMemo TEXT
);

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
