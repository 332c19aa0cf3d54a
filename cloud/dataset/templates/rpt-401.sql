 select * from V_RPT_YSK_TOTAL order by FCSID 
