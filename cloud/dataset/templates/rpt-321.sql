 select * from V_RPT_CALCLIRUN_TOTAL order by FCSNAME 
