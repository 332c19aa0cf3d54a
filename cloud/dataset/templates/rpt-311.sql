 select * from V_RPT_ZIJINLIU order by FINDEX,FDATE 
