-- System and administration: parameters, document kinds, company, grid columns, modules,
-- users and permissions, operation log, named pictures.

CREATE TABLE pisysparameter (
  FItemID INTEGER PRIMARY KEY,
  fname TEXT NOT NULL UNIQUE,
  fparameter TEXT
);

CREATE TABLE cqStockBillType (
  FItemID INTEGER PRIMARY KEY,
  FTypeID INTEGER NOT NULL UNIQUE,
  FTYPENAME TEXT,
  FCaptionName TEXT,
  FPrefix TEXT,
  FBillNoSQL TEXT,
  FTableName TEXT,
  FInterIDFieldByName TEXT,
  FMemo TEXT,
  FHide INTEGER DEFAULT 0,
  FWX_CONTROL TEXT
);

CREATE TABLE cqcompanyinfo (
  FItemID INTEGER PRIMARY KEY,
  FCName TEXT,
  FCAddress TEXT,
  FCPhone TEXT,
  FCFax TEXT,
  FCLinker TEXT,
  FCMail TEXT,
  FCHttp TEXT,
  FCSimpleName TEXT,
  FBank TEXT,
  FAccount TEXT,
  FShuihao TEXT
);

CREATE TABLE pigridsetting (
  FItemID INTEGER PRIMARY KEY,
  FCOLID INTEGER,
  findex INTEGER,
  ftablename TEXT,
  fshowname TEXT,
  ffieldname TEXT,
  fwidth INTEGER,
  ftype TEXT,
  FCalc TEXT,
  FHint TEXT,
  falign INTEGER,
  FIsSave INTEGER,
  FReadOnly INTEGER,
  FEDITORTYPE TEXT,
  FNULL INTEGER,
  FSTR1 TEXT,
  FSTR2 TEXT,
  FSTR3 TEXT,
  FSTR4 TEXT,
  FSTR5 TEXT,
  fhide INTEGER DEFAULT 0,
  fsethide INTEGER DEFAULT 0
);

CREATE TABLE cq_Module (
  FModuleID INTEGER PRIMARY KEY,
  FParentID INTEGER,
  FName TEXT,
  FIndex INTEGER,
  FICON1 INTEGER,
  FICON2 INTEGER,
  FHide INTEGER DEFAULT 0
);

CREATE TABLE cq_ModulePermission (
  FPerssionID INTEGER PRIMARY KEY,
  FModuleID INTEGER,
  FName TEXT,
  FIndex INTEGER
);

CREATE TABLE cq_user (
  FUserID INTEGER PRIMARY KEY,
  FUserCode TEXT,
  FUserName TEXT COLLATE NOCASE UNIQUE,
  FPassword TEXT,
  FValid INTEGER,
  FIfAdmin INTEGER,
  FMEMO TEXT
);

-- What ends a user's sessions: a changed password or name, a disable or enable, a change of the
-- administrator mark, a removed rights row, a delete or a new user under the id raise the user's
-- epoch; a session logged in under an older epoch is refused, but for the one that made the last
-- change (callsession(): the data server's session of the call). Only these triggers write it.
CREATE TABLE cq_user_epoch (
  FUserID INTEGER PRIMARY KEY,
  FEpoch INTEGER NOT NULL DEFAULT 0,
  FKeptSession TEXT
);
-- What raised a user's epoch, and at which epoch that kind of change came last (FWhat: 1 password,
-- 2 name, 3 administrator mark, 4 disabled or enabled, 5 rights, 6 deleted or made anew under the
-- id): a session ended by changes undone since (a password changed and changed back) is told which
-- they were. Only the epoch triggers write it.
CREATE TABLE cq_user_epoch_change (
  FUserID INTEGER NOT NULL,
  FWhat INTEGER NOT NULL,
  FEpoch INTEGER NOT NULL,
  PRIMARY KEY (FUserID, FWhat)
);
CREATE TRIGGER cq_user_epoch_insert AFTER INSERT ON cq_user
BEGIN
  INSERT INTO cq_user_epoch(FUserID,FEpoch,FKeptSession) VALUES(NEW.FUserID,1,callsession())
    ON CONFLICT(FUserID) DO UPDATE SET FEpoch=FEpoch+1,FKeptSession=excluded.FKeptSession;
  INSERT INTO cq_user_epoch_change(FUserID,FWhat,FEpoch)
    SELECT NEW.FUserID,w,(SELECT FEpoch FROM cq_user_epoch WHERE FUserID=NEW.FUserID) FROM (SELECT 6 AS w) WHERE true
    ON CONFLICT(FUserID,FWhat) DO UPDATE SET FEpoch=excluded.FEpoch;
END;
CREATE TRIGGER cq_user_epoch_update AFTER UPDATE OF FUserID,FUserName,FPassword,FValid,FIfAdmin ON cq_user
WHEN OLD.FUserID IS NOT NEW.FUserID OR OLD.FPassword IS NOT NEW.FPassword
  OR OLD.FUserName IS NOT NEW.FUserName COLLATE BINARY
  OR IfNull(OLD.FValid,1) IS NOT IfNull(NEW.FValid,1) OR IfNull(OLD.FIfAdmin,0) IS NOT IfNull(NEW.FIfAdmin,0)
BEGIN
  INSERT INTO cq_user_epoch(FUserID,FEpoch,FKeptSession) VALUES(OLD.FUserID,1,callsession())
    ON CONFLICT(FUserID) DO UPDATE SET FEpoch=FEpoch+1,FKeptSession=excluded.FKeptSession;
  INSERT INTO cq_user_epoch(FUserID,FEpoch,FKeptSession) SELECT NEW.FUserID,1,callsession() WHERE NEW.FUserID IS NOT OLD.FUserID
    ON CONFLICT(FUserID) DO UPDATE SET FEpoch=FEpoch+1,FKeptSession=excluded.FKeptSession;
  INSERT INTO cq_user_epoch_change(FUserID,FWhat,FEpoch)
    SELECT OLD.FUserID,w,(SELECT FEpoch FROM cq_user_epoch WHERE FUserID=OLD.FUserID) FROM (SELECT 1 AS w WHERE OLD.FPassword IS NOT NEW.FPassword
      UNION ALL SELECT 2 WHERE OLD.FUserName IS NOT NEW.FUserName COLLATE BINARY
      UNION ALL SELECT 3 WHERE IfNull(OLD.FIfAdmin,0) IS NOT IfNull(NEW.FIfAdmin,0)
      UNION ALL SELECT 4 WHERE IfNull(OLD.FValid,1) IS NOT IfNull(NEW.FValid,1)
      UNION ALL SELECT 6 WHERE OLD.FUserID IS NOT NEW.FUserID) WHERE true
    ON CONFLICT(FUserID,FWhat) DO UPDATE SET FEpoch=excluded.FEpoch;
  INSERT INTO cq_user_epoch_change(FUserID,FWhat,FEpoch)
    SELECT NEW.FUserID,w,(SELECT FEpoch FROM cq_user_epoch WHERE FUserID=NEW.FUserID) FROM (SELECT 6 AS w WHERE NEW.FUserID IS NOT OLD.FUserID) WHERE true
    ON CONFLICT(FUserID,FWhat) DO UPDATE SET FEpoch=excluded.FEpoch;
END;
CREATE TRIGGER cq_user_epoch_delete AFTER DELETE ON cq_user
BEGIN
  INSERT INTO cq_user_epoch(FUserID,FEpoch,FKeptSession) VALUES(OLD.FUserID,1,callsession())
    ON CONFLICT(FUserID) DO UPDATE SET FEpoch=FEpoch+1,FKeptSession=excluded.FKeptSession;
  INSERT INTO cq_user_epoch_change(FUserID,FWhat,FEpoch)
    SELECT OLD.FUserID,w,(SELECT FEpoch FROM cq_user_epoch WHERE FUserID=OLD.FUserID) FROM (SELECT 6 AS w) WHERE true
    ON CONFLICT(FUserID,FWhat) DO UPDATE SET FEpoch=excluded.FEpoch;
END;

-- The writes the data server applied, by the key their client made when the user pressed the
-- button: a write sent again with a key found here answers its first answer instead of running
-- twice. Written by the data server only, in the write's own transaction; kept for a day. FMethod
-- and FDigest (SHA-256 of the request body) name the write the key was used for: another write
-- under the same key is refused. Both are empty for a key asked after before its write ran.
CREATE TABLE cq_write_key (
  FKey TEXT PRIMARY KEY,
  FTime INTEGER NOT NULL,
  FResult INTEGER NOT NULL,
  FHint TEXT,
  FMethod TEXT,
  FDigest TEXT
);
CREATE INDEX cq_write_key_time ON cq_write_key(FTime);

CREATE TABLE cq_UserPermission (
  FUserID INTEGER NOT NULL,
  FPermissionID INTEGER NOT NULL,
  PRIMARY KEY (FUserID, FPermissionID)
);
CREATE TRIGGER cq_user_epoch_rights_delete AFTER DELETE ON cq_UserPermission
BEGIN
  INSERT INTO cq_user_epoch(FUserID,FEpoch,FKeptSession) VALUES(OLD.FUserID,1,callsession())
    ON CONFLICT(FUserID) DO UPDATE SET FEpoch=FEpoch+1,FKeptSession=excluded.FKeptSession;
  INSERT INTO cq_user_epoch_change(FUserID,FWhat,FEpoch)
    SELECT OLD.FUserID,w,(SELECT FEpoch FROM cq_user_epoch WHERE FUserID=OLD.FUserID) FROM (SELECT 5 AS w) WHERE true
    ON CONFLICT(FUserID,FWhat) DO UPDATE SET FEpoch=excluded.FEpoch;
END;
CREATE TRIGGER cq_user_epoch_rights_update AFTER UPDATE OF FUserID,FPermissionID ON cq_UserPermission
WHEN OLD.FUserID IS NOT NEW.FUserID OR OLD.FPermissionID IS NOT NEW.FPermissionID
BEGIN
  INSERT INTO cq_user_epoch(FUserID,FEpoch,FKeptSession) VALUES(OLD.FUserID,1,callsession())
    ON CONFLICT(FUserID) DO UPDATE SET FEpoch=FEpoch+1,FKeptSession=excluded.FKeptSession;
  INSERT INTO cq_user_epoch_change(FUserID,FWhat,FEpoch)
    SELECT OLD.FUserID,w,(SELECT FEpoch FROM cq_user_epoch WHERE FUserID=OLD.FUserID) FROM (SELECT 5 AS w) WHERE true
    ON CONFLICT(FUserID,FWhat) DO UPDATE SET FEpoch=excluded.FEpoch;
END;

CREATE TABLE piOperation (
  FItemID INTEGER PRIMARY KEY,
  FDateTime TEXT DEFAULT (datetime('now','localtime')),
  FUserName TEXT,
  FModule TEXT,
  FOperation TEXT,
  FDeviceName TEXT,
  FDeviceIP TEXT,
  FMemo TEXT
);
CREATE INDEX piOperation_FDateTime ON piOperation(FDateTime);

-- Named pictures ("FRIGHTLOGO" is the shop logo); only the picture methods use it.
CREATE TABLE cq_photo (
  FName TEXT PRIMARY KEY,
  FPHOTO BLOB,
  FHyperlink TEXT
);

-- Batch guard. A batch that must run only while a condition still holds starts with
--   insert into cqbatchguard(FOK,FHINT) values(<1 when it holds, else 0>,'<refusal text>')
-- The trigger refuses the whole batch with the refusal text as the batch's hint (refusebatch() is
-- the data server's own function); otherwise it drops the row, so the table stays empty.
CREATE TABLE cqbatchguard (
  FOK INTEGER NOT NULL,
  FHINT TEXT NOT NULL DEFAULT ''
);
CREATE TRIGGER cqbatchguard_check BEFORE INSERT ON cqbatchguard
BEGIN
  SELECT refusebatch(NEW.FHINT) WHERE NEW.FOK IS NOT 1;
  SELECT RAISE(IGNORE);
END;
