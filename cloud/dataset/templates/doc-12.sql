-- The supplier statement as its window builds it: the work rows with the merchant's and the
-- product's names and the running balance.
select * from V_RPT_PROCURE_STATEMENT order by FINDEX,FBILLDATE
