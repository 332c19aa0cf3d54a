 select * from V_RPT_ZHTJ_DETAIL order by FINDEX,FDATE 
