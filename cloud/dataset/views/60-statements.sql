-- The customer and supplier statements over their work tables: the work rows with the merchant's
-- name and the product's name, model text and unit, and the running balance FAMOUNT_GUNDONG
-- (the sum of FGUNDONGTMPAMOUNT up to the row, in the statement's order: opening row first, then
-- by date; rows of one date in the order they were written).
CREATE VIEW V_RPT_SALE_STATEMENT AS
SELECT
  s.*, c.FCSName AS FCSNAME, p.FCPName AS FCPName, p.FCPXHGG AS FCPXHGG, p.FCPUnit AS FCPUnit,
  SUM(IfNull(s.FGUNDONGTMPAMOUNT, 0)) OVER (ORDER BY s.FINDEX, s.FBILLDATE, s.rowid
                                            ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS FAMOUNT_GUNDONG
FROM R_SALE_STATEMENT s
LEFT JOIN picuslink c ON c.FItemID = s.FCSID
LEFT JOIN cqproduct p ON p.FModelID = s.FMODELID;

CREATE VIEW V_RPT_PROCURE_STATEMENT AS
SELECT
  s.*, c.FCSName AS FCSNAME, p.FCPName AS FCPName, p.FCPXHGG AS FCPXHGG, p.FCPUnit AS FCPUnit,
  SUM(IfNull(s.FGUNDONGTMPAMOUNT, 0)) OVER (ORDER BY s.FINDEX, s.FBILLDATE, s.rowid
                                            ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS FAMOUNT_GUNDONG
FROM R_PROCURE_STATEMENT s
LEFT JOIN picuslink c ON c.FItemID = s.FCSID
LEFT JOIN cqproduct p ON p.FModelID = s.FMODELID;
