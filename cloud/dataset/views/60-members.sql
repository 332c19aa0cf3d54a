-- Points history rows with the member's name and the name of the member's level (the level the
-- member holds now; NULL without one).
CREATE VIEW IF NOT EXISTS V_CSJIFEN AS
SELECT
  j.FInterID AS FInterID,
  j.FCSID AS FCSID,
  j.FJIFEN AS FJIFEN,
  j.FFAHUOID AS FFAHUOID,
  j.FSTYLE AS FSTYLE,
  j.FOPERATOR AS FOPERATOR,
  j.FMEMO AS FMEMO,
  j.FCREATEDATETIME AS FCREATEDATETIME,
  c.FCSName AS FCSNAME,
  d.FDJNAME AS FDJNAME
FROM piCSJIFEN j
LEFT JOIN picuslink c ON c.FItemID = j.FCSID
LEFT JOIN piCSDENGJI d ON d.FItemID = c.FCSDENGJIID;
