 select * from V_RPT_YFK_TOTAL order by FCSID 
