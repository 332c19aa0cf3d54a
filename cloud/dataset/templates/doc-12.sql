-- The supplier statement view over the work table (V_RPT_PROCURE_STATEMENT, to come with the
-- statement windows): the work rows with the merchant's and the product's names.
select s.*, c.FCSName as FCSNAME, p.FCPName as FCPName, p.FCPXHGG as FCPXHGG, p.FCPUnit as FCPUnit from R_PROCURE_STATEMENT s left join picuslink c on c.FItemID=s.FCSID left join cqproduct p on p.FModelID=s.FMODELID order by FINDEX,FBILLDATE
