-- Display and print templates (the report engine's JSON documents, stored as blobs).

CREATE TABLE cq_show_template (
  FItemID INTEGER PRIMARY KEY,
  FName TEXT,
  FTemplate BLOB,
  FSQL TEXT,
  FSTYLE TEXT,
  FDescription TEXT,
  FCreateTime TEXT,
  FVALID INTEGER
);

CREATE TABLE cq_doc_template (
  FItemID INTEGER PRIMARY KEY,
  FName TEXT UNIQUE,
  FGongneng INTEGER,
  FDescription TEXT,
  FIndex INTEGER,
  FDefault TEXT,
  FContent BLOB
);
