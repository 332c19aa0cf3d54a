-- Customers with their member level (level look-up of the documents, member windows). Only
-- customers are listed (a merchant without a type counts as a customer); a customer without a
-- level has NULL level columns.
CREATE VIEW IF NOT EXISTS V_CUSTOMER AS
SELECT
  c.FItemID AS FItemID,
  c.FParentID AS FParentID,
  c.FCSNumber AS FCSNumber,
  c.FCSBianma AS FCSBianma,
  c.FCSName AS FCSName,
  c.FCSNAME_JIANPIN AS FCSNAME_JIANPIN,
  c.FCSNAME_QUANPIN AS FCSNAME_QUANPIN,
  c.FCSAddress AS FCSAddress,
  c.FPostCode AS FPostCode,
  c.FCSPhone AS FCSPhone,
  c.FCSFax AS FCSFax,
  c.FCSLinker AS FCSLinker,
  c.FCSLinkerPhone AS FCSLinkerPhone,
  c.FCSEmail AS FCSEmail,
  c.FQQ AS FQQ,
  c.FCSYeWuYuan AS FCSYeWuYuan,
  c.FCSSMSNUMBER AS FCSSMSNUMBER,
  c.FCSType AS FCSType,
  c.FCQIANKUAN AS FCQIANKUAN,
  c.FCINIQIANKUAN AS FCINIQIANKUAN,
  c.FSQIANKUAN AS FSQIANKUAN,
  c.FSINIQIANKUAN AS FSINIQIANKUAN,
  c.FCSJIFEN AS FCSJIFEN,
  c.FCSDENGJIID AS FCSDENGJIID,
  c.FWX_OPENID1 AS FWX_OPENID1,
  c.FWX_OPENID2 AS FWX_OPENID2,
  c.FWX_OPENID3 AS FWX_OPENID3,
  c.FWX_OPENID4 AS FWX_OPENID4,
  c.FWX_OPENID5 AS FWX_OPENID5,
  c.FWX_AUTOMSG AS FWX_AUTOMSG,
  c.FCSMemo AS FCSMemo,
  c.FHide AS FHide,
  c.FIndex AS FIndex,
  d.FDJNAME AS FDJNAME,
  d.FDJZHEKOULV AS FDJZHEKOULV
FROM picuslink c
LEFT JOIN piCSDENGJI d ON d.FItemID = c.FCSDENGJIID
WHERE IfNull(c.FCSType, '客户') = '客户';
