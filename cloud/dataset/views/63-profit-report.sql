-- Sales profit analysis, tab 1: one row per product of the work table, with the product's number,
-- name, model and unit. FCSNAME is the product's name: the report is read ordered by it.
CREATE VIEW V_RPT_CALCLIRUN_TOTAL AS
SELECT t.FMODELID AS FModelID, p.FCPNumber AS FCPNUMBER, p.FCPName AS FCPNAME, p.FCPXHGG AS FCPXHGG,
  p.FCPUnit AS FCPUNIT, p.FCPName AS FCSNAME,
  IfNull(t.FAMOUNT_FAHUO, 0) AS FAMOUNT_FAHUO, IfNull(t.FQTY_FAHUO, 0) AS FQTY_FAHUO,
  IfNull(t.FAMOUNT_JINHUO, 0) AS FAMOUNT_JINHUO, IfNull(t.FQTY_JINHUO, 0) AS FQTY_JINHUO,
  IfNull(t.FAMOUNT_BALANCE, 0) AS FAMOUNT_BALANCE, IfNull(t.FQTY_BALANCE, 0) AS FQTY_BALANCE
FROM R_CALCLIRUN_TOTAL t
LEFT JOIN cqproduct p ON p.FModelID = t.FMODELID;
